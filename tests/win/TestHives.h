#pragma once
// The real registry with both hives rooted at keys of the test's own, one
// under HKEY_CURRENT_USER and one under HKEY_LOCAL_MACHINE (Wine gives the
// prefix's user the administrator's rights that the second needs); both are
// removed with all below them at the end, so that no policy outlives a test.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../src/windows/framework/Registry.h"
#include "Handles.h"

class TTestHives {
 public:
  TTestHives() : FPath("Software\\TessellonTest-" + std::to_string(GetCurrentProcessId()) + "-hives") {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeA(hive, FPath.c_str());
    FUser = Make(HKEY_CURRENT_USER, FPath.c_str());
    FMachine = Make(HKEY_LOCAL_MACHINE, FPath.c_str());
    EXPECT_TRUE(FUser && FMachine) << "the test's keys could not be made";
    FBackend = tessellon::TWin32Registry(FUser.Get(), FMachine.Get());
  }
  ~TTestHives() {
    FUser.Reset();
    FMachine.Reset();
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      EXPECT_EQ(RegDeleteTreeA(hive, FPath.c_str()), ERROR_SUCCESS);
  }
  TTestHives(const TTestHives&) = delete;
  TTestHives& operator=(const TTestHives&) = delete;

  tessellon::TWin32Registry& Backend() { return FBackend; }
  bool Ready() const { return FUser && FMachine; }

  // Everything below both roots goes.
  void Clear() {
    for (HKEY root : {FUser.Get(), FMachine.Get()}) RegDeleteTreeA(root, nullptr);
  }
  void Put(tessellon::TRegistryRoot root, const char* path, const char* name, DWORD type,
           const std::vector<std::uint8_t>& data) {
    const TRegKey key = Make(Root(root), path);
    ASSERT_TRUE(key);
    ASSERT_EQ(RegSetValueExA(key.Get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  }
  void PutDword(tessellon::TRegistryRoot root, const char* path, const char* name, DWORD value) {
    Put(root, path, name, REG_DWORD,
        {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
  }
  // A REG_DWORD of the user's hive; 0xDEADBEEF when there is none.
  DWORD UserDword(const char* path, const char* name) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegGetValueA(FUser.Get(), path, name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS || type != REG_DWORD)
      return 0xDEADBEEF;
    return value;
  }
  bool UserKeyExists(const char* path) {
    HKEY key = nullptr;
    const TRegKey opened(RegOpenKeyExA(FUser.Get(), path, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr);
    return static_cast<bool>(opened);
  }

 private:
  static TRegKey Make(HKEY parent, const char* path) {
    HKEY key = nullptr;
    const LONG result =
        RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return TRegKey(result == ERROR_SUCCESS ? key : nullptr);
  }
  HKEY Root(tessellon::TRegistryRoot root) const {
    return root == tessellon::TRegistryRoot::LocalMachine ? FMachine.Get() : FUser.Get();
  }

  std::string FPath;
  TRegKey FUser, FMachine;
  tessellon::TWin32Registry FBackend;
};
