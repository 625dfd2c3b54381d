#pragma once
// The screen-saver password check and change. Both hand the work to system
// components loaded from the system directory only for the one call; the
// platform calls sit behind TPasswordPlatform so that every path runs natively.
#include <cstdint>
#include <string>
#include <string_view>

#include "Registry.h"
#include "SaverTypes.h"

namespace tessellon {

inline constexpr char ChangePasswordLibrary[] = "MPR.DLL";
inline constexpr char ChangePasswordEntry[] = "PwdChangePasswordA";
inline constexpr char VerifyPasswordLibrary[] = "password.cpl";
inline constexpr char VerifyPasswordEntry[] = "VerifyScreenSavePwd";
inline constexpr char PasswordProvider[] = "SCRSAVE";
inline constexpr char DesktopKey[] = "Control Panel\\Desktop";
inline constexpr char UsePasswordValue[] = "ScreenSaveUsePassword";
inline constexpr std::uint32_t SystemDirectorySize = 260;
inline constexpr std::uint32_t ErrorBoxStyle = 0x10;  // MB_OK | MB_ICONERROR

class TPasswordPlatform {
 public:
  using TModule = std::uintptr_t;  // 0: none
  using TEntry = std::uintptr_t;   // 0: none
  virtual ~TPasswordPlatform() = default;

  // GetSystemDirectoryA: characters written without the zero, 0 on failure.
  virtual std::uint32_t SystemDirectory(char* buffer, std::uint32_t size) = 0;
  // A library by its full path. 0 when it cannot be loaded.
  virtual TModule LoadFromPath(const std::string& path) = 0;
  // A bare file name, looked for in the system directory only. 0 when not there.
  virtual TModule LoadFromSystemDirectory(const std::string& name) = 0;
  virtual TEntry FindEntry(TModule module, const char* name) = 0;  // GetProcAddress
  virtual void Release(TModule module) = 0;                        // FreeLibrary
  // PwdChangePasswordA(provider, window, 0, 0).
  virtual std::uint32_t ChangePassword(TEntry entry, const char* provider, THandleValue window, std::uint32_t reserved1,
                                       std::uint32_t reserved2) = 0;
  // VerifyScreenSavePwd(window): a Boolean of which the low byte counts.
  virtual std::uint32_t VerifyPassword(TEntry entry, THandleValue window) = 0;
  virtual bool WindowExists(THandleValue window) = 0;  // IsWindow
  // MessageBoxA; owner 0 is none. Returns when the box has been dismissed.
  virtual void ShowMessage(THandleValue owner, const std::string& text, const char* caption, std::uint32_t style) = 0;
  virtual TRegistryBackend& Registry() = 0;
  virtual std::string ParamStr(int index) = 0;  // the run-time library's split
};

// The system directory with a backslash unless empty or already ending in one.
std::string SystemDirectoryPrefix(TPasswordPlatform& platform);

// prefix + name from the system directory; a bare name (empty prefix) is looked
// for in the system directory only, never by the default search order.
TPasswordPlatform::TModule LoadSystemLibrary(TPasswordPlatform& platform, const std::string& prefix,
                                             std::string_view name);

// The change: MPR.DLL's PwdChangePasswordA("SCRSAVE", ParamStr(2), 0, 0), or
// exactly one error box owned by parentWindow (none when it names no window).
// Returns; the caller ends the program.
void ChangeSaverPassword(TPasswordPlatform& platform, THandleValue parentWindow) noexcept;

// true when the saver may close. Reads the protection setting afresh, asks
// password.cpl's VerifyScreenSavePwd only when protection is on, never throws.
bool VerifySaverPassword(TPasswordPlatform& platform, THandleValue window) noexcept;

}  // namespace tessellon
