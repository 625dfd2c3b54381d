// The two password routines of ScreenSaverUtils on the real system: the
// platform calls behind the core's password services.
#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/Registry.h"
#include "ScreenSaverUtils.h"
#include "core/CommandLine.h"
#include "core/PasswordServices.h"

namespace {

HWND ToWindow(tessellon::THandleValue handle) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle));
}

class TWin32PasswordPlatform final : public tessellon::TPasswordPlatform {
 public:
  std::uint32_t SystemDirectory(char* buffer, std::uint32_t size) override {
    return GetSystemDirectoryA(buffer, size);
  }

  // The full path pins the library; its own imports come from its folder and
  // the system directory, never from the program's or the current folder.
  TModule LoadFromPath(const std::string& path) override {
    HMODULE module =
        LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A system without the search flags refuses them; the full path still decides.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) module = LoadLibraryA(path.c_str());
    return reinterpret_cast<TModule>(module);
  }

  // Without the system directory's name, still only the system directory.
  TModule LoadFromSystemDirectory(const std::string& name) override {
    return reinterpret_cast<TModule>(LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  }

  TEntry FindEntry(TModule module, const char* name) override {
    return reinterpret_cast<TEntry>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
  }

  void Release(TModule module) override { FreeLibrary(reinterpret_cast<HMODULE>(module)); }

  std::uint32_t ChangePassword(TEntry entry, const char* provider, tessellon::THandleValue window,
                               std::uint32_t reserved1, std::uint32_t reserved2) override {
    using TPwdChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
    return reinterpret_cast<TPwdChangePassword>(entry)(provider, ToWindow(window), reserved1, reserved2);
  }

  std::uint32_t VerifyPassword(TEntry entry, tessellon::THandleValue window) override {
    using TVerifyScreenSavePwd = BOOL(WINAPI*)(HWND);
    return static_cast<std::uint32_t>(reinterpret_cast<TVerifyScreenSavePwd>(entry)(ToWindow(window)));
  }

  bool WindowExists(tessellon::THandleValue window) override { return IsWindow(ToWindow(window)) != FALSE; }

  void ShowMessage(tessellon::THandleValue owner, const std::string& text, const char* caption,
                   std::uint32_t style) override {
    // A second instance has the guard's quit request pending, which would end
    // the box's own message loop before it is seen; the program ends next anyway.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    MessageBoxA(ToWindow(owner), text.c_str(), caption, style);
  }

  tessellon::TRegistryBackend& Registry() override { return tessellon::SystemRegistry(); }

  std::string ParamStr(int index) override { return tessellon::TCommandLine(GetCommandLineA()).ParamStr(index); }
};

}  // namespace

void ChangeSaverPassword() {
  TWin32PasswordPlatform platform;
  tessellon::ChangeSaverPassword(platform, ParentWindow);
  Halt();
}

bool VerifySaverPassword(HWND window) {
  TWin32PasswordPlatform platform;
  return tessellon::VerifySaverPassword(platform,
                                        static_cast<tessellon::THandleValue>(reinterpret_cast<UINT_PTR>(window)));
}
