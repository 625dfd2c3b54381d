#pragma once
// The product's fixed names and build-time texts, declared once.

namespace tessellon {

// Application title, mutex name, registry key leaf, error caption, string 1.
inline constexpr char ProductName[] = "Tessellon";
inline constexpr char SettingsKey[] = "Software\\Tessellon";

// Build-time texts of the dialog (set by CMake cache variables).
#ifndef TESSELLON_CREDIT_LINE
#define TESSELLON_CREDIT_LINE "by Tessellon Project"
#endif
#ifndef TESSELLON_LINK_TEXT
#define TESSELLON_LINK_TEXT "tessellon.example.org"
#endif
#ifndef TESSELLON_LINK_URL
#define TESSELLON_LINK_URL "https://tessellon.example.org/"
#endif
inline constexpr char CreditLine[] = TESSELLON_CREDIT_LINE;
inline constexpr char LinkText[] = TESSELLON_LINK_TEXT;
inline constexpr char LinkUrl[] = TESSELLON_LINK_URL;

}  // namespace tessellon
