/*
 * Turns registry result codes into the booleans and exceptions its callers use, and provides an
 * in-memory store that answers with the same codes. The wrapper holds one key number and its path,
 * and each read or write goes through that number to the back end. The store resolves the number
 * to a folded path and that path to a map of values. A key must therefore be open before values
 * are touched: without one, existence checks say no, and reads and writes throw.
 */
#include "Registry.h"

#include <algorithm>
#include <cstring>

namespace tessellon {

namespace {

// ASCII letters only, whatever the locale; other bytes compare as they are.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// "Software\\Tessellon" and "software\\TESSELLON\\" name one key.
std::string FoldPath(std::string_view path) {
  // Empty segments are dropped, so leading, trailing and doubled backslashes vanish and a path of
  // nothing else folds to "".
  std::string folded;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!folded.empty()) folded += '\\';
      for (std::size_t i = start; i < end; ++i) folded += FoldCase(path[i]);
    }
    // At the last segment end is path.size(), so start passes it and the loop ends.
    start = end + 1;
  }
  return folded;
}

// The format must contain %s: without it find gives npos and replace throws std::out_of_range.
std::string Message(const char* format, std::string_view name) {
  std::string text(format);
  text.replace(text.find("%s"), 2, name);
  return text;
}

template <typename Map>
auto FindValue(Map& values, std::string_view name) {
  // A linear search, because the map orders names by case: its own find would miss "SPEED" when
  // "Speed" is stored.
  return std::find_if(values.begin(), values.end(), [&](const auto& entry) { return SameName(entry.first, name); });
}

// A hive's keys are kept after its tag, so that the two hives never meet.
std::string HivePath(TRegistryRoot root, std::string_view path) {
  std::string folded = root == TRegistryRoot::LocalMachine ? "hklm" : "hkcu";
  const std::string rest = FoldPath(path);
  if (!rest.empty()) (folded += '\\') += rest;
  return folded;
}

// Every missing key on the way is made too, as RegCreateKeyExA does.
template <typename Keys>
auto& MakeKey(Keys& keys, const std::string& folded) {
  // For "hkcu\software\tessellon" this makes "hkcu" and "hkcu\software", and the return makes the
  // full path. Indexing leaves the values of keys that already exist alone.
  for (std::size_t end = folded.find('\\'); end != std::string::npos; end = folded.find('\\', end + 1))
    keys[folded.substr(0, end)];
  return keys[folded];
}

}  // namespace

const char* RootName(TRegistryRoot root) {
  return root == TRegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// ---- TRegistry -------------------------------------------------------------

TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKey(std::string_view path, bool canCreate) {
  std::string full;
  // With "Software" open, "Tessellon" becomes "Software\Tessellon" and "\Tessellon" becomes
  // "Tessellon". An empty path opens the current key again.
  if (!path.empty() && path.front() == '\\') {
    full = path.substr(1);
  } else if (FKey != 0 && !FCurrentPath.empty()) {
    full = FCurrentPath;
    if (!path.empty()) (full += '\\') += path;
  } else {
    full = path;
  }
  TRegistryBackend::Key key = 0;
  const long result =
      canCreate ? FBackend.CreateKey(FRoot, full, FAccess, key) : FBackend.OpenKey(FRoot, full, FAccess, key);
  if (result != ERROR_SUCCESS_) return false;
  // The old key is closed only once the new one is in hand, which is what keeps it open after a
  // failure. CloseKey clears FCurrentPath, so the new path has to be built in a separate string.
  CloseKey();
  FKey = key;
  FCurrentPath = std::move(full);
  return true;
}

// May be called with nothing open. Clearing the path makes the next relative OpenKey start from
// the root.
void TRegistry::CloseKey() {
  if (FKey != 0) FBackend.CloseKey(FKey);
  FKey = 0;
  FCurrentPath.clear();
}

bool TRegistry::ValueExists(std::string_view name) {
  if (FKey == 0) return false;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // Null data asks for no bytes, so a value of any type or length counts, even an empty one.
  return FBackend.QueryValue(FKey, name, &type, nullptr, &size) == ERROR_SUCCESS_;
}

std::int32_t TRegistry::ReadInteger(std::string_view name) {
  // Zero-filled so that a REG_DWORD stored with fewer than 4 bytes reads its
  // bytes as the low part of the number and zeros above them.
  std::uint8_t data[4] = {0, 0, 0, 0};
  std::uint32_t size = sizeof data;
  std::uint32_t type = REG_NONE_;
  // Data longer than 4 bytes fails here with ERROR_MORE_DATA_, whatever its type: a 10-byte string
  // is reported as "Failed to get data", a 3-byte one as "Invalid data type".
  if (FKey == 0 || FBackend.QueryValue(FKey, name, &type, data, &size) != ERROR_SUCCESS_)
    throw ERegistryException(Message("Failed to get data for '%s'", name));
  if (type != REG_DWORD_) throw ERegistryException(Message("Invalid data type for '%s'", name));
  // Lowest byte first, regardless of the host's byte order: 2C 01 00 00 reads as 300.
  const std::uint32_t bits = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                             (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  return static_cast<std::int32_t>(bits);  // two's complement: 4294967295 is -1
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint8_t data[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  if (FKey == 0 || FBackend.SetValue(FKey, name, REG_DWORD_, data, sizeof data) != ERROR_SUCCESS_)
    throw ERegistryException(Message("Failed to set data for '%s'", name));
}

// ---- TMemoryRegistry -------------------------------------------------------

long TMemoryRegistry::OpenKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) {
  key = 0;
  if (DenyOpen) return ERROR_ACCESS_DENIED_;
  if (MachineReadOnly && root == TRegistryRoot::LocalMachine && access != TRegistryAccess::Read)
    return ERROR_ACCESS_DENIED_;
  std::string folded = HivePath(root, path);
  // A hive's root opens even before anything is stored under it.
  if (!FKeys.contains(folded) && folded != HivePath(root, "")) return ERROR_FILE_NOT_FOUND_;
  // Numbers start at 1 and are not reused, so 0 stays "no key" and a closed key is answered with
  // ERROR_INVALID_HANDLE_.
  key = FNextKey++;
  FOpen.emplace(key, OpenKeyEntry{std::move(folded), access});
  return ERROR_SUCCESS_;
}

long TMemoryRegistry::CreateKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) {
  key = 0;
  if (DenyOpen) return ERROR_ACCESS_DENIED_;
  // Refused for read access too, unlike OpenKey, since creating is itself a write.
  if (MachineReadOnly && root == TRegistryRoot::LocalMachine) return ERROR_ACCESS_DENIED_;
  std::string folded = HivePath(root, path);
  MakeKey(FKeys, folded);
  key = FNextKey++;
  FOpen.emplace(key, OpenKeyEntry{std::move(folded), access});
  return ERROR_SUCCESS_;
}

long TMemoryRegistry::QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                                 std::uint32_t* size) {
  const auto open = FOpen.find(key);
  if (open == FOpen.end()) return ERROR_INVALID_HANDLE_;
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER_;
  auto& values = FKeys[open->second.Path];
  const auto found = FindValue(values, name);
  if (found == values.end()) return ERROR_FILE_NOT_FOUND_;
  const Value& value = found->second;
  const auto length = static_cast<std::uint32_t>(value.Data.size());
  // The type is set before the length check, so a caller whose buffer is too small still learns
  // the type and the needed size; its buffer stays untouched.
  if (type != nullptr) *type = value.Type;
  if (data != nullptr && *size < length) {
    *size = length;
    return ERROR_MORE_DATA_;
  }
  if (data != nullptr && length != 0) std::memcpy(data, value.Data.data(), length);
  if (size != nullptr) *size = length;
  return ERROR_SUCCESS_;
}

long TMemoryRegistry::SetValue(Key key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                               std::uint32_t size) {
  const auto open = FOpen.find(key);
  if (open == FOpen.end()) return ERROR_INVALID_HANDLE_;
  // The access recorded when the key was opened decides here.
  if (DenyWrite || open->second.Access == TRegistryAccess::Read) return ERROR_ACCESS_DENIED_;
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER_;
  auto& values = MakeKey(FKeys, open->second.Path);
  auto found = FindValue(values, name);
  // Writing "SPEED" after "Speed" replaces the type and data but leaves one value, still named
  // "Speed".
  if (found == values.end()) found = values.emplace(std::string(name), Value{}).first;
  found->second = Value{type, std::vector<std::uint8_t>(data, data + size)};
  return ERROR_SUCCESS_;
}

void TMemoryRegistry::CloseKey(Key key) { FOpen.erase(key); }

bool TMemoryRegistry::KeyExists(TRegistryRoot root, std::string_view path) const {
  const std::string folded = HivePath(root, path);
  return folded == HivePath(root, "") || FKeys.contains(folded);
}

void TMemoryRegistry::PutDword(TRegistryRoot root, std::string_view path, std::string_view name, std::uint32_t value) {
  PutValue(root, path, name, REG_DWORD_,
           {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

// Stores without an open key and without consulting DenyOpen, DenyWrite or MachineReadOnly, so
// machine policies can be set up while that hive refuses writes.
void TMemoryRegistry::PutValue(TRegistryRoot root, std::string_view path, std::string_view name, std::uint32_t type,
                               std::vector<std::uint8_t> data) {
  auto& values = MakeKey(FKeys, HivePath(root, path));
  auto found = FindValue(values, name);
  if (found == values.end()) found = values.emplace(std::string(name), Value{}).first;
  found->second.Type = type;
  found->second.Data = std::move(data);
}

// Null when the key was never made, which includes a hive's root with nothing stored, although
// KeyExists says true for it. The pointer refers to the live map, so later writes show through it.
const std::map<std::string, TMemoryRegistry::Value>* TMemoryRegistry::Values(TRegistryRoot root,
                                                                             std::string_view path) const {
  const auto found = FKeys.find(HivePath(root, path));
  return found == FKeys.end() ? nullptr : &found->second;
}

}  // namespace tessellon
