#include "Registry.h"

#include <string>

namespace tessellon {

namespace {

HKEY AsHandle(TRegistryBackend::Key key) { return reinterpret_cast<HKEY>(key); }

TRegistryBackend::Key AsKey(HKEY key) { return reinterpret_cast<TRegistryBackend::Key>(key); }

// The machine's keys are read in the native view, where the system's policy
// tools write, by the 32-bit build on 64-bit Windows too. (The policy key is
// shared between the two views today, by Windows and by Wine alike; the flag
// does not depend on that. 32-bit Windows ignores it.)
REGSAM Access(TRegistryRoot root, TRegistryAccess access) {
  const REGSAM rights = access == TRegistryAccess::Read ? KEY_READ : KEY_ALL_ACCESS;
  return root == TRegistryRoot::LocalMachine ? rights | KEY_WOW64_64KEY : rights;
}

}  // namespace

long TWin32Registry::OpenKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) {
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExA(Root(root), std::string(path).c_str(), 0, Access(root, access), &opened);
  key = result == ERROR_SUCCESS ? AsKey(opened) : 0;
  return result;
}

long TWin32Registry::CreateKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExA(Root(root), std::string(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      Access(root, access), nullptr, &created, nullptr);
  key = result == ERROR_SUCCESS ? AsKey(created) : 0;
  return result;
}

long TWin32Registry::QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                                std::uint32_t* size) {
  DWORD valueType = REG_NONE;
  DWORD valueSize = size != nullptr ? *size : 0;
  const LONG result =
      RegQueryValueExA(AsHandle(key), std::string(name).c_str(), nullptr, type != nullptr ? &valueType : nullptr, data,
                       size != nullptr ? &valueSize : nullptr);
  if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    if (type != nullptr) *type = valueType;
    if (size != nullptr) *size = valueSize;
  }
  return result;
}

long TWin32Registry::SetValue(Key key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                              std::uint32_t size) {
  return RegSetValueExA(AsHandle(key), std::string(name).c_str(), 0, type, data, size);
}

// No flush: the system writes the hive when it chooses.
void TWin32Registry::CloseKey(Key key) {
  if (key != 0) RegCloseKey(AsHandle(key));
}

TRegistryBackend& SystemRegistry() {
  static TWin32Registry registry;
  return registry;
}

}  // namespace tessellon
