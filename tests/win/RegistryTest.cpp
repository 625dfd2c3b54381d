// The registry contract against the real registry, on a key of the test's own
// under HKEY_CURRENT_USER that is removed at the end; the user's own settings
// key is never touched.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../src/windows/framework/Registry.h"
#include "../windows-rules/RegistryErrorOf.h"
#include "Forms.h"
#include "Handles.h"
#include "Product.h"
#include "SaverTables.h"
#include "ScreenSaverUtils.h"
#include "Settings.h"
#include "TestHives.h"

namespace tessellon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Opens (or makes) a key with the raw calls; empty when that fails.
TRegKey RawKey(HKEY parent, const char* path, bool create = false) {
  HKEY key = nullptr;
  // The two ways ask for different rights: a created key can be read and written, an opened one
  // can only be read. A caller that wants to store a value therefore has to pass create, even when
  // the key exists already.
  const LONG result = create ? RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                               nullptr, &key, nullptr)
                             : RegOpenKeyExA(parent, path, 0, KEY_READ, &key);
  // A failed call becomes an empty holder, so callers test the result as a condition and need no
  // error code.
  return TRegKey(result == ERROR_SUCCESS ? key : nullptr);
}

// Joins one temporary key to the backend under test. The backend is rooted at that key, so a path
// such as "Software\\Tessellon" lands below it and not in the user's real Software key. Put and
// ValuesOf go round the backend with raw calls, which lets a test check reading and writing
// separately.
class RealRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs at the same time apart: process 1234 works in
    // Software\TessellonTest-1234.
    FTestPath = "Software\\TessellonTest-" + std::to_string(GetCurrentProcessId());
    FRoot = RawKey(HKEY_CURRENT_USER, FTestPath.c_str(), true);
    ASSERT_TRUE(FRoot);
    // The backend gets the bare handle, so FRoot has to stay open for as long as the backend is
    // used.
    FBackend = std::make_unique<TWin32Registry>(FRoot.Get());
  }
  void TearDown() override {
    // The order matters: the backend goes before the handle it was built on, and the handle is
    // closed before its key is deleted.
    FBackend.reset();
    FRoot.Reset();
    // Removes the key itself with all below it.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, FTestPath.c_str()), ERROR_SUCCESS);
    // A raw open that now fails proves that the key itself went, not just what was below it.
    EXPECT_FALSE(RawKey(HKEY_CURRENT_USER, FTestPath.c_str()));
  }

  // The result is ignored on purpose: the first case of a test finds no Software key yet, and that
  // is no failure. The test's root key stays.
  void RemoveSoftwareKey() { RegDeleteTreeA(FRoot.Get(), "Software"); }

  // Written with the raw calls, under the test key.
  void Put(const char* path, const char* name, DWORD type, const Bytes& data) {
    // Creates the levels of the path that are missing. A failed assertion here ends this helper
    // but not the test that called it.
    const TRegKey key = RawKey(FRoot.Get(), path, true);
    ASSERT_TRUE(key);
    // The type and the length are stored as given, with no check of one against the other; that is
    // how the tests make a REG_DWORD of 2 or 8 bytes.
    ASSERT_EQ(RegSetValueExA(key.Get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  }
  void PutDword(const char* path, const char* name, DWORD value) {
    // Copies the value as it lies in memory, lowest byte first: 42 becomes 2A 00 00 00.
    Put(path, name, REG_DWORD, Bytes(reinterpret_cast<const BYTE*>(&value), reinterpret_cast<const BYTE*>(&value) + 4));
  }
  bool Exists(const char* path) { return static_cast<bool>(RawKey(FRoot.Get(), path)); }
  // name -> (type, data) of every value under a key of the test.
  std::vector<std::pair<std::string, std::pair<DWORD, Bytes>>> ValuesOf(const char* path) {
    std::vector<std::pair<std::string, std::pair<DWORD, Bytes>>> values;
    const TRegKey key = RawKey(FRoot.Get(), path);
    if (!key) return values;
    // Both sizes are set anew for each value because the call overwrites them with the actual
    // lengths. The loop ends at the first result other than success, which is normally the end of
    // the list; a value over 256 bytes would end it too, so test values must stay below that.
    for (DWORD i = 0;; ++i) {
      char name[256];
      DWORD nameSize = sizeof name, type = 0;
      BYTE data[256];
      DWORD dataSize = sizeof data;
      if (RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
      values.push_back({name, {type, Bytes(data, data + dataSize)}});
    }
    return values;
  }

  std::string FTestPath;
  TRegKey FRoot;
  std::unique_ptr<TWin32Registry> FBackend;
};

TEST_F(RealRegistry, QueryValueSizeRulesMatchTheInMemoryHive) {
  Put("K", "Blob", REG_BINARY, {1, 2, 3, 4, 5, 6});
  TRegistryBackend::Key key = 0;
  constexpr auto user = TRegistryRoot::CurrentUser;
  // A failed open must also leave the key at 0, so that a caller cannot take it for an open one.
  EXPECT_EQ(FBackend->OpenKey(user, "Missing", TRegistryAccess::All, key), ERROR_FILE_NOT_FOUND_);
  EXPECT_EQ(key, 0u);
  // Stored as "K" and opened as "k": names of keys, like those of values below, match without
  // regard to case.
  ASSERT_EQ(FBackend->OpenKey(user, "k", TRegistryAccess::All, key), ERROR_SUCCESS_);

  std::uint32_t type = 0, size = 0;
  // With no buffer the call is a question about type and size, and succeeds although nothing is
  // copied.
  EXPECT_EQ(FBackend->QueryValue(key, "blob", &type, nullptr, &size), ERROR_SUCCESS_);
  EXPECT_EQ(type, REG_BINARY_);
  EXPECT_EQ(size, 6u);

  std::uint8_t data[8] = {};
  // A buffer of 4 bytes for a value of 6: the call fails, yet still reports the 6 bytes needed and
  // the type. Type is set back to 0 first, so that the earlier answer cannot pass for this one.
  size = 4;
  type = 0;
  EXPECT_EQ(FBackend->QueryValue(key, "Blob", &type, data, &size), ERROR_MORE_DATA_);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_BINARY_);

  // Exactly the right size is enough, and the type may be left out.
  size = 6;
  EXPECT_EQ(FBackend->QueryValue(key, "Blob", nullptr, data, &size), ERROR_SUCCESS_);
  EXPECT_EQ(Bytes(data, data + 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(FBackend->QueryValue(key, "Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND_);

  EXPECT_EQ(FBackend->SetValue(key, "New", REG_DWORD_, data, 4), ERROR_SUCCESS_);
  FBackend->CloseKey(key);
}

TEST_F(RealRegistry, OpenKeyOpensOrCreatesFromTheRootAndTheOpenKey) {
  PutDword("Software\\Tessellon", "Speed", 1);
  PutDword("Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
  TRegistry registry(*FBackend);

  // Without the create flag a missing key is refused, and the attempt must not leave a key behind.
  EXPECT_FALSE(registry.OpenKey("Software\\Missing", false));
  EXPECT_FALSE(Exists("Software\\Missing"));

  // A path without a leading backslash continues from the key now open, so the second call reaches
  // Software\Tessellon.
  ASSERT_TRUE(registry.OpenKey("Software", false));
  ASSERT_TRUE(registry.OpenKey("Tessellon", false));
  EXPECT_TRUE(registry.ValueExists("Speed"));
  // There is no Desktop below Software\Tessellon. The failed open must keep the former key
  // current, which the next line shows by finding Speed again.
  EXPECT_FALSE(registry.OpenKey("Desktop", false));
  EXPECT_TRUE(registry.ValueExists("Speed"));

  // A leading backslash starts from the root again, whatever key is open.
  ASSERT_TRUE(registry.OpenKey("\\Control Panel\\Desktop", false));
  EXPECT_TRUE(registry.ValueExists("ScreenSaveUsePassword"));
  EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), 1);
  EXPECT_FALSE(registry.ValueExists("Speed"));

  // One call creates both missing levels, A and then B.
  ASSERT_TRUE(registry.OpenKey("\\Software\\A\\B", true));
  EXPECT_TRUE(Exists("Software\\A\\B"));
  registry.WriteInteger("N", -2);
  EXPECT_EQ(registry.ReadInteger("n"), -2);
}

TEST_F(RealRegistry, SettingsLoadWhatIsStored) {
  struct Case {
    const char* what;
    std::function<void()> fill;
    std::int32_t speed, size;
  };
  // An absent value gives the default 1. FFFFFFFF is read as signed, hence -1. The two bytes 34 12
  // fill the low half of the number and the rest is zero, hence 0x1234.
  const Case cases[] = {
      {"only Size", [&] { PutDword("Software\\Tessellon", "Size", 3); }, 1, 3},
      {"two's complement", [&] { PutDword("Software\\Tessellon", "Speed", 4294967295u); }, -1, 1},
      {"short dword",
       [&] {
         Put("Software\\Tessellon", "Speed", REG_DWORD, {0x34, 0x12});
       },
       0x1234, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveSoftwareKey();
    c.fill();
    TSettings settings(*FBackend);
    EXPECT_EQ(settings.Speed, c.speed);
    EXPECT_EQ(settings.Size, c.size);
  }
  RemoveSoftwareKey();
  TSettings defaults(*FBackend);
  EXPECT_EQ(defaults.Speed, 1);
  EXPECT_EQ(defaults.Size, 1);
  EXPECT_FALSE(Exists("Software"));  // loading never creates the key
}

TEST_F(RealRegistry, SettingsRefuseValuesOfAnotherKind) {
  struct Case {
    const char* what;
    const char* name;
    DWORD type;
    Bytes data;
    const char* message;
  };
  // Size is judged before type. Over 4 bytes the data cannot be fetched, whatever its type, so the
  // 8-byte text and the 8-byte dword fail alike. At 4 bytes the fetch works and the type is then
  // refused: "abc" with its terminator is exactly 4 bytes long.
  const Case cases[] = {
      {"short text", "Speed", REG_SZ, {'a', 'b', 'c', 0}, "Invalid data type for 'Speed'"},
      {"8-byte binary", "Size", REG_BINARY, Bytes(8, 1), "Failed to get data for 'Size'"},
      {"long text", "Speed", REG_SZ, {'R', 'e', 'g', 'u', 'l', 'a', 'r', 0}, "Failed to get data for 'Speed'"},
      {"8-byte dword", "Size", REG_DWORD, Bytes(8, 0), "Failed to get data for 'Size'"},
      {"4-byte binary", "Size", REG_BINARY, {1, 0, 0, 0}, "Invalid data type for 'Size'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveSoftwareKey();
    // A good Speed stands beside a bad Size; in the Speed cases the next line replaces it.
    PutDword("Software\\Tessellon", "Speed", 2);
    Put("Software\\Tessellon", c.name, c.type, c.data);
    EXPECT_EQ(ErrorOf([&] { TSettings settings(*FBackend); }), c.message);
  }
}

TEST_F(RealRegistry, SettingsSaveWritesTwoDwordsAndRoundTrips) {
  {
    TSettings settings(*FBackend);
    settings.Speed = 7;
    settings.Size = -1;
    settings.Save();
    // The second save meets values that exist already and must still leave two, not four.
    settings.Save();
  }
  const auto values = ValuesOf("Software\\Tessellon");
  ASSERT_EQ(values.size(), 2u);
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    EXPECT_EQ(value.first, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value.second, name == "Speed" ? (Bytes{7, 0, 0, 0}) : (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  }
  TSettings reloaded(*FBackend);
  EXPECT_EQ(reloaded.Speed, 7);
  EXPECT_EQ(reloaded.Size, -1);
  reloaded.Speed = 0;  // destroyed without saving: nothing changes
}

// The program's registry is rooted at HKEY_CURRENT_USER: it sees the test key
// by its full path, and what it writes there is in the user's hive.
TEST_F(RealRegistry, SystemRegistryIsTheCurrentUsersHive) {
  PutDword("", "Probe", 42);
  {
    // This registry is not rooted at the test key, so the path has to be the full one from
    // HKEY_CURRENT_USER.
    TRegistry registry(SystemRegistry());
    ASSERT_TRUE(registry.OpenKey(FTestPath, false));
    EXPECT_EQ(registry.ReadInteger("Probe"), 42);
    registry.WriteInteger("Written", 43);
  }
  const auto values = ValuesOf("");
  const auto written = std::find_if(values.begin(), values.end(), [](const auto& v) { return v.first == "Written"; });
  ASSERT_NE(written, values.end());
  EXPECT_EQ(written->second, (std::pair<DWORD, Bytes>{REG_DWORD, Bytes{43, 0, 0, 0}}));
}

// The saver's speed and size as the real registry gives them: each value from
// the machine's policy, the user's policy, the user's setting or the default,
// a bad policy reported and passed over, through the loader that the saver,
// the preview and the dialog use.
TEST(RealPolicies, TheSaverTakesEachValueFromItsFirstGoodSource) {
  constexpr auto machine = TRegistryRoot::LocalMachine;
  constexpr auto user = TRegistryRoot::CurrentUser;
  const std::string machineKey = std::string(" in HKEY_LOCAL_MACHINE\\") + PolicyKey;
  const std::string userKey = std::string(" in HKEY_CURRENT_USER\\") + PolicyKey;
  TTestHives hives;
  ASSERT_TRUE(hives.Ready());
  struct Case {
    const char* what;
    std::function<void()> fill;  // over the user's own Speed 2 and Size 2
    int interval, cubeSize;
    std::string report;
  };
  // The user's own 2 and 2 give 1000 and 34. With both policies the machine's Size 1 beats the
  // user's Size 0, so the cube is 68 and not 128, while Speed 3 comes from the user's policy
  // because the machine has none. A machine Speed of the wrong type falls back to the setting,
  // 1000, but the good Size beside it still counts.
  const Case cases[] = {
      {"none", [] {}, 1000, 34, ""},
      {"machine policy", [&] { hives.PutDword(machine, PolicyKey, "Speed", 0); }, 150, 34, ""},
      {"user policy", [&] { hives.PutDword(user, PolicyKey, "Size", 0); }, 1000, 128, ""},
      {"both, value by value",
       [&] {
         hives.PutDword(machine, PolicyKey, "Size", 1);
         hives.PutDword(user, PolicyKey, "Size", 0);
         hives.PutDword(user, PolicyKey, "Speed", 3);
       },
       4000, 68, ""},
      {"machine policy of the wrong type",
       [&] {
         hives.Put(machine, PolicyKey, "Speed", REG_SZ, {'0', 0});
         hives.PutDword(machine, PolicyKey, "Size", 0);
       },
       1000, 128, "Invalid data type for 'Speed'" + machineKey},
      {"user policy out of range", [&] { hives.PutDword(user, PolicyKey, "Size", 4); }, 1000, 34,
       "Invalid value 4 for 'Size'" + userKey},
  };
  std::vector<std::string> reports;
  // The sink holds a reference to the local list, so it must be taken out again before the test
  // returns.
  Application.ErrorSink = [&](const std::string& text, const std::string&) { reports.push_back(text); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hives.Clear();
    hives.PutDword(user, SettingsKey, "Speed", 2);
    hives.PutDword(user, SettingsKey, "Size", 2);
    c.fill();
    reports.clear();
    const auto settings = LoadSettings(hives.Backend());
    TProgramRandom random;
    EXPECT_EQ(SpeedToInterval(settings->Speed), c.interval);
    EXPECT_EQ(SizeToCubeSize(settings->Size, random), c.cubeSize);
    // An empty report means that the sink was not called at all; otherwise exactly one message is
    // expected, with a full stop added.
    const std::vector<std::string> expected =
        c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report + "."};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(hives.UserDword(SettingsKey, "Speed"), 2u) << "loading writes nothing";
  }
  Application.ErrorSink = nullptr;
}

// The program's registry reads the policies where administrators write them,
// in both hives; a missing policy key is no error.
TEST(RealPolicies, SystemRegistryReadsBothPolicyKeys) {
  const auto remove = [] {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, PolicyKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, PolicyKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, PolicyKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, PolicyKey);
  };
  remove();
  {
    // The marker text shows that the constructor itself empties the string when nothing is wrong.
    std::string error = "(unset)";
    TSettings settings(SystemRegistry(), error);
    EXPECT_FALSE(settings.SpeedByPolicy() || settings.SizeByPolicy());
    EXPECT_EQ(error, "");
  }
  // KEY_WOW64_64KEY selects the 64-bit view of the registry even when the test is a 32-bit
  // process. Writing below HKEY_LOCAL_MACHINE normally needs an elevated process.
  const auto put = [](HKEY hive, const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(hive, PolicyKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Owns the handle from here, so it is closed even if the next assertion leaves the lambda.
    const TRegKey owned(key);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  };
  put(HKEY_LOCAL_MACHINE, "Speed", 3);
  put(HKEY_CURRENT_USER, "Size", 2);
  std::string error = "(unset)";
  TSettings settings(SystemRegistry(), error);
  // The settings are in memory by now, so the policies go before the checks and a failing check
  // cannot leave them on the machine.
  remove();
  EXPECT_EQ(settings.Speed, 3);
  EXPECT_EQ(settings.SpeedSource, TSettingSource::MachinePolicy);
  EXPECT_EQ(settings.Size, 2);
  EXPECT_EQ(settings.SizeSource, TSettingSource::UserPolicy);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace tessellon
