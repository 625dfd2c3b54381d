#pragma once
// The real registry behind the registry class: the current user's hive through
// the Win32 registry calls, every key asked for with KEY_ALL_ACCESS.
#include <windows.h>

#include "../../core/Registry.h"

namespace tessellon {

// Passes each operation straight to its Win32 call. Paths are taken from the
// root key: HKEY_CURRENT_USER for the program; a test roots it at a key of its own.
class TWin32Registry final : public TRegistryBackend {
 public:
  explicit TWin32Registry(HKEY root = HKEY_CURRENT_USER) noexcept : FRoot(root) {}

  long OpenKey(std::string_view path, Key& key) override;
  long CreateKey(std::string_view path, Key& key) override;
  long QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override;
  long SetValue(Key key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                std::uint32_t size) override;
  void CloseKey(Key key) override;

 private:
  HKEY FRoot;
};

// The program's one real registry (HKEY_CURRENT_USER), used by the saver, the
// dialog and the password check.
TRegistryBackend& SystemRegistry();

}  // namespace tessellon
