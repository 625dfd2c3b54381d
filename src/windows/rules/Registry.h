#pragma once
// The registry contract that the settings and the password check rely on, over
// a back end: the real Win32 registry (shell) or an in-memory store (tests).
// Two hives: the current user's (settings, password check, user policies) and
// the machine's (machine policies).
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessellon {

class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Win32 values, so that both back ends speak the same numbers.
inline constexpr std::uint32_t REG_NONE_ = 0;
inline constexpr std::uint32_t REG_SZ_ = 1;
inline constexpr std::uint32_t REG_BINARY_ = 3;
inline constexpr std::uint32_t REG_DWORD_ = 4;
inline constexpr long ERROR_SUCCESS_ = 0;
inline constexpr long ERROR_FILE_NOT_FOUND_ = 2;
inline constexpr long ERROR_ACCESS_DENIED_ = 5;
inline constexpr long ERROR_INVALID_HANDLE_ = 6;
inline constexpr long ERROR_INVALID_PARAMETER_ = 87;
inline constexpr long ERROR_MORE_DATA_ = 234;

// The hive a path is taken from: HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
enum class TRegistryRoot : std::uint8_t { CurrentUser, LocalMachine };
// What a key is asked for: KEY_ALL_ACCESS, or KEY_READ for keys that the user
// may not write (the policies).
enum class TRegistryAccess : std::uint8_t { All, Read };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE", for messages.
const char* RootName(TRegistryRoot root);

// Raw operations on one of the two hives, with Win32 semantics and error codes.
class TRegistryBackend {
 public:
  using Key = std::uintptr_t;  // 0 is no key
  virtual ~TRegistryBackend() = default;
  virtual long OpenKey(TRegistryRoot root, std::string_view path, TRegistryAccess access,
                       Key& key) = 0;  // RegOpenKeyExA
  virtual long CreateKey(TRegistryRoot root, std::string_view path, TRegistryAccess access,
                         Key& key) = 0;  // RegCreateKeyExA, non-volatile
  // RegQueryValueExA: data may be null (size query); *size in/out; ERROR_MORE_DATA
  // when the data does not fit.
  virtual long QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* size) = 0;
  virtual long SetValue(Key key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                        std::uint32_t size) = 0;  // RegSetValueExA
  virtual void CloseKey(Key key) = 0;             // RegCloseKey
};

// The registry class: root HKEY_CURRENT_USER and KEY_ALL_ACCESS unless told
// otherwise, one open key at a time, closed by the destructor on every path.
class TRegistry {
 public:
  explicit TRegistry(TRegistryBackend& backend, TRegistryRoot root = TRegistryRoot::CurrentUser,
                     TRegistryAccess access = TRegistryAccess::All)
      : FBackend(backend), FRoot(root), FAccess(access) {}
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // A path that begins with a backslash is taken from the root; any other is
  // taken from the open key, or from the root when none is open. On success
  // the new key replaces the open one; on failure the open key stays.
  bool OpenKey(std::string_view path, bool canCreate);
  void CloseKey();
  bool ValueExists(std::string_view name);
  // REG_DWORD only; "Failed to get data for '%s'" / "Invalid data type for '%s'".
  std::int32_t ReadInteger(std::string_view name);
  // "Failed to set data for '%s'" when the write fails.
  void WriteInteger(std::string_view name, std::int32_t value);

 private:
  TRegistryBackend& FBackend;
  TRegistryRoot FRoot;
  TRegistryAccess FAccess;
  TRegistryBackend::Key FKey = 0;
  std::string FCurrentPath;  // of the open key, from the root
};

// An in-memory pair of hives that keeps value types and data lengths, and can
// be told to refuse opening, creating or writing, so that every failure path
// runs natively. A key opened for reading refuses writes.
class TMemoryRegistry final : public TRegistryBackend {
 public:
  struct Value {
    std::uint32_t Type = REG_NONE_;
    std::vector<std::uint8_t> Data;
  };

  long OpenKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) override;
  long CreateKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) override;
  // The current user's hive with all access, as the settings key is opened.
  long OpenKey(std::string_view path, Key& key) {
    return OpenKey(TRegistryRoot::CurrentUser, path, TRegistryAccess::All, key);
  }
  long QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override;
  long SetValue(Key key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                std::uint32_t size) override;
  void CloseKey(Key key) override;

  // Test helpers; a path without a root is in the current user's hive.
  bool KeyExists(std::string_view path) const { return KeyExists(TRegistryRoot::CurrentUser, path); }
  bool KeyExists(TRegistryRoot root, std::string_view path) const;
  void PutDword(std::string_view path, std::string_view name, std::uint32_t value) {
    PutDword(TRegistryRoot::CurrentUser, path, name, value);
  }
  void PutDword(TRegistryRoot root, std::string_view path, std::string_view name, std::uint32_t value);
  void PutValue(std::string_view path, std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data) {
    PutValue(TRegistryRoot::CurrentUser, path, name, type, std::move(data));
  }
  void PutValue(TRegistryRoot root, std::string_view path, std::string_view name, std::uint32_t type,
                std::vector<std::uint8_t> data);
  const std::map<std::string, Value>* Values(std::string_view path) const {
    return Values(TRegistryRoot::CurrentUser, path);
  }
  const std::map<std::string, Value>* Values(TRegistryRoot root, std::string_view path) const;
  int OpenKeyCount() const { return static_cast<int>(FOpen.size()); }  // keys not yet closed

  bool DenyOpen = false;   // OpenKey and CreateKey answer ERROR_ACCESS_DENIED_
  bool DenyWrite = false;  // SetValue answers ERROR_ACCESS_DENIED_
  // The machine's hive answers ERROR_ACCESS_DENIED_ to a key asked for with all
  // access, as it does for a user who is no administrator.
  bool MachineReadOnly = true;

 private:
  struct OpenKeyEntry {
    std::string Path;
    TRegistryAccess Access;
  };
  // Key paths compare case-insensitively, as the registry's do: they are kept
  // folded to lower case, after their hive's tag. Value names keep the case
  // they were first written with and are looked up case-insensitively.
  std::map<std::string, std::map<std::string, Value>> FKeys;
  std::map<Key, OpenKeyEntry> FOpen;
  Key FNextKey = 1;
};

}  // namespace tessellon
