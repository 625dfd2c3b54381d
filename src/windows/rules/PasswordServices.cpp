#include "PasswordServices.h"

#include <exception>
#include <stdexcept>

#include "CommandLine.h"
#include "Product.h"

namespace tessellon {
namespace {

// A loaded library, released on every way out of the scope that took it.
class TLibrary {
 public:
  TLibrary(TPasswordPlatform& platform, TPasswordPlatform::TModule module) : FPlatform(platform), FModule(module) {}
  ~TLibrary() {
    if (FModule != 0) FPlatform.Release(FModule);
  }
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  explicit operator bool() const { return FModule != 0; }
  TPasswordPlatform::TModule Get() const { return FModule; }

 private:
  TPasswordPlatform& FPlatform;
  TPasswordPlatform::TModule FModule;
};

// Steps up to the call; an error leaves with its message, after the release.
void TryChangePassword(TPasswordPlatform& platform) {
  const std::string prefix = SystemDirectoryPrefix(platform);
  TLibrary library(platform, LoadSystemLibrary(platform, prefix, ChangePasswordLibrary));
  if (!library)
    throw std::runtime_error("Could not load library " + prefix + "MPR.DLL - " + " The password cannot be changed");
  const TPasswordPlatform::TEntry entry = platform.FindEntry(library.Get(), ChangePasswordEntry);
  if (entry == 0)
    throw std::runtime_error("Libarary " + prefix + "MPR.DLL does not " +
                             "contain PwdChangePasswordA used to set the password!");
  const auto window = static_cast<THandleValue>(StrToInt(platform.ParamStr(2)));
  platform.ChangePassword(entry, PasswordProvider, window, 0, 0);  // result not looked at
}

bool ProtectionOn(TRegistry& registry) {
  if (!registry.OpenKey(DesktopKey, false)) return false;
  if (!registry.ValueExists(UsePasswordValue)) return false;
  try {
    return registry.ReadInteger(UsePasswordValue) != 0;
  } catch (...) {
    // Not a 32-bit integer: let the system's check decide rather than open up.
    return true;
  }
}

}  // namespace

std::string SystemDirectoryPrefix(TPasswordPlatform& platform) {
  std::string directory(SystemDirectorySize, '\0');
  std::uint32_t length = platform.SystemDirectory(directory.data(), SystemDirectorySize);
  if (length > SystemDirectorySize) length = 0;  // too small a buffer: nothing usable was written
  directory.resize(length);
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory;
}

TPasswordPlatform::TModule LoadSystemLibrary(TPasswordPlatform& platform, const std::string& prefix,
                                             std::string_view name) {
  if (prefix.empty()) return platform.LoadFromSystemDirectory(std::string(name));
  return platform.LoadFromPath(prefix + std::string(name));
}

void ChangeSaverPassword(TPasswordPlatform& platform, THandleValue parentWindow) noexcept {
  std::string message;
  bool failed = false;
  try {
    TryChangePassword(platform);
  } catch (const std::exception& error) {
    failed = true;
    try {
      message = error.what();
    } catch (...) {
    }
  } catch (...) {
    failed = true;
  }
  if (!failed) return;
  try {
    // A box owned by a handle that names no window is never shown.
    const THandleValue owner = parentWindow != 0 && platform.WindowExists(parentWindow) ? parentWindow : 0;
    platform.ShowMessage(owner, message, ProductName, ErrorBoxStyle);
  } catch (...) {
  }
}

bool VerifySaverPassword(TPasswordPlatform& platform, THandleValue window) noexcept {
  bool answer = true;
  try {
    TRegistry registry(platform.Registry());
    if (!ProtectionOn(registry)) return true;
    const std::string prefix = SystemDirectoryPrefix(platform);
    TLibrary library(platform, LoadSystemLibrary(platform, prefix, VerifyPasswordLibrary));
    if (!library) return true;
    const TPasswordPlatform::TEntry entry = platform.FindEntry(library.Get(), VerifyPasswordEntry);
    if (entry == 0) return true;
    try {
      if ((platform.VerifyPassword(entry, window) & 0xFFu) == 0) answer = false;
    } catch (...) {
      // The component's own failure: the answer stays as it was.
    }
  } catch (...) {
    // Nothing may keep the saver from closing.
  }
  return answer;
}

}  // namespace tessellon
