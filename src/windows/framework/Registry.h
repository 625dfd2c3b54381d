#pragma once
// The real registry behind the registry class: the current user's hive and the
// machine's through the Win32 registry calls.
#include <windows.h>

#include "../rules/Registry.h"

namespace tessellon {

// Passes each operation straight to its Win32 call. Paths are taken from the
// hive's root key: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE for the program; a
// test roots either at a key of its own.
class TWin32Registry final : public TRegistryBackend {
 public:
  explicit TWin32Registry(HKEY currentUser = HKEY_CURRENT_USER, HKEY localMachine = HKEY_LOCAL_MACHINE) noexcept
      : FCurrentUser(currentUser), FLocalMachine(localMachine) {}

  long OpenKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) override;
  long CreateKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) override;
  long QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override;
  long SetValue(Key key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                std::uint32_t size) override;
  void CloseKey(Key key) override;

 private:
  HKEY Root(TRegistryRoot root) const { return root == TRegistryRoot::LocalMachine ? FLocalMachine : FCurrentUser; }

  HKEY FCurrentUser;
  HKEY FLocalMachine;
};

// The program's one real registry (HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE),
// used by the saver, the dialog and the password check.
TRegistryBackend& SystemRegistry();

}  // namespace tessellon
