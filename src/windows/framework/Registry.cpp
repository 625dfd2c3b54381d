#include "Registry.h"

#include <string>

namespace tessellon {

namespace {

HKEY AsHandle(TRegistryBackend::Key key) { return reinterpret_cast<HKEY>(key); }

TRegistryBackend::Key AsKey(HKEY key) { return reinterpret_cast<TRegistryBackend::Key>(key); }

}  // namespace

long TWin32Registry::OpenKey(std::string_view path, Key& key) {
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExA(FRoot, std::string(path).c_str(), 0, KEY_ALL_ACCESS, &opened);
  key = result == ERROR_SUCCESS ? AsKey(opened) : 0;
  return result;
}

long TWin32Registry::CreateKey(std::string_view path, Key& key) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExA(FRoot, std::string(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &created, nullptr);
  key = result == ERROR_SUCCESS ? AsKey(created) : 0;
  return result;
}

long TWin32Registry::QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                                std::uint32_t* size) {
  DWORD valueType = REG_NONE;
  DWORD valueSize = size != nullptr ? *size : 0;
  const LONG result = RegQueryValueExA(AsHandle(key), std::string(name).c_str(), nullptr,
                                       type != nullptr ? &valueType : nullptr, data,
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
