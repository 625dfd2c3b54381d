#pragma once
// Start-up state of this run: the run mode and the host window from the command
// line, and the two password routines.
#include <windows.h>

#include <memory>

#include "Registry.h"
#include "SaverTypes.h"
#include "Settings.h"

inline constexpr auto smChangePassword = tessellon::TSaverMode::smChangePassword;
inline constexpr auto smPreview = tessellon::TSaverMode::smPreview;
inline constexpr auto smConfigure = tessellon::TSaverMode::smConfigure;
inline constexpr auto smSaver = tessellon::TSaverMode::smSaver;

extern tessellon::TSaverMode SaverMode;
extern tessellon::THandleValue ParentWindow;

// A 32-bit handle value as a window handle, the way the system widens one
// (sign-extended, LongToHandle), so that both builds name the same window.
inline HWND WindowFromValue(tessellon::THandleValue value) {
  return static_cast<HWND>(LongToHandle(static_cast<LONG>(value)));
}

// The 32-bit value of a window handle; a window handle's upper half carries nothing.
inline tessellon::THandleValue ValueFromWindow(HWND window) {
  return static_cast<tessellon::THandleValue>(HandleToULong(window));
}

// ParentWindow as a window handle (it may name no window).
inline HWND ParentWindowHandle() { return WindowFromValue(ParentWindow); }

// Reads GetCommandLineA once; in smChangePassword it ends in ChangeSaverPassword.
void ParseCommandLine();

// The program's end from anywhere: forms destroyed, mutex released, exit code 0.
[[noreturn]] void Halt();

// Hands the change to the system's password component, reports its own
// failures, and ends the program.
[[noreturn]] void ChangeSaverPassword();

// True when the saver may close. (Both password routines are in SaverPassword.cpp.)
bool VerifySaverPassword(HWND window);

// A window's settings: a stored value that cannot be read is reported like
// every error and falls back to its default; every other value is kept.
std::unique_ptr<tessellon::TSettings> LoadSettings(tessellon::TRegistryBackend& registry);
