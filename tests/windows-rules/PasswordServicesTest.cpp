/*
 * Runs ChangeSaverPassword and VerifySaverPassword against a fake platform and compares what they
 * did, call by call, with an expected log. A test fills the fake's disk, directory, second
 * argument, windows or registry hive, makes the call, then reads the log or the answer. The change
 * tests fix the order: directory, load, entry, argument, change, release, and a message box, if
 * there is one, last. The verify tests go through a fixture that sets the registry value and
 * checks after each call that the key was closed. The log only grows, so tests that compare it per
 * call on a shared platform clear it first.
 */
#include "PasswordServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessellon {
namespace {

using Log = std::vector<std::string>;

// Records every platform call in order; libraries are files of a fake disk.
class TFakePlatform final : public TPasswordPlatform {
 public:
  // How a library behaves once loaded. Tests fill it by position, so the order of the fields
  // matters: {true, 0} has the entry and answers 0, {true, 0, true} has an entry that throws, and
  // {} has the entry and answers 1.
  struct Library {
    bool HasEntry = true;
    std::uint32_t Result = 1;
    bool Throws = false;
  };

  std::optional<std::string> Directory = "C:\\WINDOWS\\system32";
  std::map<std::string, Library> Files;  // full path, or "system32:" + bare name
  std::string Param2;
  std::vector<THandleValue> Windows;  // handles that name a window
  TMemoryRegistry Hive;
  Log Calls;

  std::uint32_t SystemDirectory(char* buffer, std::uint32_t size) override {
    Calls.push_back("directory " + std::to_string(size));
    // Length 0 stands for a failed query, the case in which the services fall back to the bare
    // file name.
    if (!Directory) return 0;
    std::memcpy(buffer, Directory->data(), Directory->size());
    return static_cast<std::uint32_t>(Directory->size());
  }
  TModule LoadFromPath(const std::string& path) override { return Load(path); }
  // The prefix keeps the two ways of loading apart in Files and in the log: a library filed under
  // its full path is not found by its bare name, nor the other way round.
  TModule LoadFromSystemDirectory(const std::string& name) override { return Load("system32:" + name); }
  TEntry FindEntry(TModule module, const char* name) override {
    Calls.push_back(std::string("entry ") + name);
    // An entry is its module's number plus 1000, so module 1 gives entry 1001, and ChangePassword
    // and VerifyPassword subtract 1000 to find the library again. 0 stays free to mean a missing
    // entry.
    return ModuleLibrary(module).HasEntry ? module + 1000 : 0;
  }
  void Release(TModule module) override { Calls.push_back("release " + ModulePath(module)); }
  std::uint32_t ChangePassword(TEntry entry, const char* provider, THandleValue window, std::uint32_t a,
                               std::uint32_t b) override {
    Calls.push_back(std::string("change ") + provider + " " + std::to_string(window) + " " + std::to_string(a) + " " +
                    std::to_string(b));
    const Library& library = ModuleLibrary(entry - 1000);
    // Thrown after the call is logged, so a test can see that the entry was reached before the
    // error.
    if (library.Throws) throw std::runtime_error("entry failed");
    return library.Result;
  }
  std::uint32_t VerifyPassword(TEntry entry, THandleValue window) override {
    Calls.push_back("verify " + std::to_string(window));
    const Library& library = ModuleLibrary(entry - 1000);
    if (library.Throws) throw std::runtime_error("entry failed");
    return library.Result;
  }
  // Not logged, so the expected logs do not fix whether or when the window is looked up; its
  // effect shows in the owner of the box.
  bool WindowExists(THandleValue window) override {
    for (THandleValue w : Windows)
      if (w == window) return true;
    return false;
  }
  void ShowMessage(THandleValue owner, const std::string& text, const char* caption, std::uint32_t style) override {
    Calls.push_back("box " + std::to_string(owner) + " " + caption + " " + std::to_string(style) + " " + text);
  }
  TRegistryBackend& Registry() override { return Hive; }
  std::string ParamStr(int index) override {
    Calls.push_back("param " + std::to_string(index));
    return index == 2 ? Param2 : std::string();
  }

 private:
  // A handle is the one-based position in FLoaded: the first load gives 1, and 0 is left to mean
  // failure. The attempt is logged before the lookup, so a failed load shows too.
  TModule Load(const std::string& path) {
    Calls.push_back("load " + path);
    auto it = Files.find(path);
    if (it == Files.end()) return 0;
    FLoaded.push_back(path);
    return FLoaded.size();
  }
  // With at(), a handle of 0 or one never given out throws std::out_of_range instead of naming
  // some other library.
  const std::string& ModulePath(TModule module) const { return FLoaded.at(module - 1); }
  const Library& ModuleLibrary(TModule module) const { return Files.at(ModulePath(module)); }
  // Release does not shorten this list, so a path loaded twice gets two handles and earlier
  // handles keep their meaning.
  std::vector<std::string> FLoaded;
};

// The default Directory joined to each library's name. Tests use these as keys of Files and inside
// expected log lines, while the two messages below spell the path out, so a new directory has to
// be entered in all of them.
constexpr char Mpr[] = "C:\\WINDOWS\\system32\\MPR.DLL";
constexpr char Cpl[] = "C:\\WINDOWS\\system32\\password.cpl";
const std::string LoadMessage =
    "box 0 Tessellon 16 Could not load library C:\\WINDOWS\\system32\\MPR.DLL -  The password cannot be changed";
const std::string EntryMessage =
    "box 0 Tessellon 16 Libarary C:\\WINDOWS\\system32\\MPR.DLL does not contain PwdChangePasswordA used to set the "
    "password!";

// With HasLibrary false the fake disk stays empty and HasEntry has no effect. Expected is the
// whole log, so an extra call fails the test just as a missing one does.
struct ChangeCase {
  const char* Name;
  bool HasLibrary;
  bool HasEntry;
  const char* Param2;
  Log Expected;
};

TEST(ChangeSaverPassword, FollowsTheOrderOfTestsAndShowsOneBox) {
  // The first two cases share one log because $4D2 is 4*256 + 13*16 + 2 = 1234.
  const std::vector<ChangeCase> cases = {
      {"decimal handle",
       true,
       true,
       "1234",
       {"directory 260", std::string("load ") + Mpr, "entry PwdChangePasswordA", "param 2", "change SCRSAVE 1234 0 0",
        std::string("release ") + Mpr}},
      {"hexadecimal handle",
       true,
       true,
       "$4D2",
       {"directory 260", std::string("load ") + Mpr, "entry PwdChangePasswordA", "param 2", "change SCRSAVE 1234 0 0",
        std::string("release ") + Mpr}},
      // Neither the entry nor the argument is looked at without the library.
      {"no library", false, true, "", {"directory 260", std::string("load ") + Mpr, LoadMessage}},
      // Released before the box, and the argument is never converted.
      {"no entry",
       true,
       false,
       "abc",
       {"directory 260", std::string("load ") + Mpr, "entry PwdChangePasswordA", std::string("release ") + Mpr,
        EntryMessage}},
      {"no second argument",
       true,
       true,
       "",
       {"directory 260", std::string("load ") + Mpr, "entry PwdChangePasswordA", "param 2",
        std::string("release ") + Mpr, "box 0 Tessellon 16 '' is not a valid integer value"}},
      {"argument not a number",
       true,
       true,
       "abc",
       {"directory 260", std::string("load ") + Mpr, "entry PwdChangePasswordA", "param 2",
        std::string("release ") + Mpr, "box 0 Tessellon 16 'abc' is not a valid integer value"}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakePlatform platform;
    if (c.HasLibrary) platform.Files[Mpr] = {c.HasEntry};
    platform.Param2 = c.Param2;
    ChangeSaverPassword(platform, 0);
    EXPECT_EQ(platform.Calls, c.Expected);
  }
}

TEST(ChangeSaverPassword, NoMessageWhateverTheEntryReturns) {
  for (std::uint32_t result : {0u, 1u, 0xFFFFFFFFu}) {
    TFakePlatform platform;
    platform.Files[Mpr] = {true, result};
    platform.Param2 = "1234";
    ChangeSaverPassword(platform, 1234);
    // A box would have been logged after the release, so a release in last place proves that none
    // was shown.
    EXPECT_EQ(platform.Calls.back(), std::string("release ") + Mpr);
  }
}

TEST(ChangeSaverPassword, ErrorOfTheEntryIsReportedAfterTheRelease) {
  TFakePlatform platform;
  platform.Files[Mpr] = {true, 0, true};
  platform.Param2 = "7";
  ChangeSaverPassword(platform, 0);
  // The full log has seven calls; the last three are enough to show that the release comes between
  // the failing entry and the box.
  const Log tail(platform.Calls.end() - 3, platform.Calls.end());
  EXPECT_EQ(tail, (Log{"change SCRSAVE 7 0 0", std::string("release ") + Mpr, "box 0 Tessellon 16 entry failed"}));
}

// The colon form /a:1234 gives ParentWindow 1234 but no second argument.
TEST(ChangeSaverPassword, BoxIsOwnedByTheHostWindowOnlyWhenItExists) {
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists);
    TFakePlatform platform;
    // The library and its entry are present, so the empty second argument is what brings up the
    // box.
    platform.Files[Mpr] = {};
    if (exists) platform.Windows = {1234};
    ChangeSaverPassword(platform, 1234);
    EXPECT_EQ(platform.Calls.back(),
              std::string("box ") + (exists ? "1234" : "0") + " Tessellon 16 '' is not a valid integer value");
  }
}

TEST(ChangeSaverPassword, PrefixFollowsTheBackslashRule) {
  struct Case {
    std::optional<std::string> Directory;
    const char* Load;
    const char* Message;
  };
  // No library is on the disk, so each case ends in the load message, which shows the joined path
  // a second time. A directory that already ends in a backslash gets no second one.
  const std::vector<Case> cases = {
      {"C:\\", "load C:\\MPR.DLL", "Could not load library C:\\MPR.DLL -  The password cannot be changed"},
      {"D:\\sys\\", "load D:\\sys\\MPR.DLL",
       "Could not load library D:\\sys\\MPR.DLL -  The password cannot be changed"},
      // No directory: the bare name, from the system directory only, and no prefix in the text.
      {std::nullopt, "load system32:MPR.DLL", "Could not load library MPR.DLL -  The password cannot be changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Load);
    TFakePlatform platform;
    platform.Directory = c.Directory;
    ChangeSaverPassword(platform, 0);
    EXPECT_EQ(platform.Calls, (Log{"directory 260", c.Load, std::string("box 0 Tessellon 16 ") + c.Message}));
  }
}

TEST(ChangeSaverPassword, BareNameFoundInTheSystemDirectoryIsUsed) {
  TFakePlatform platform;
  platform.Directory = std::nullopt;
  platform.Files["system32:MPR.DLL"] = {};
  platform.Param2 = "0x10";
  ChangeSaverPassword(platform, 0);
  EXPECT_EQ(platform.Calls, (Log{"directory 260", "load system32:MPR.DLL", "entry PwdChangePasswordA", "param 2",
                                 "change SCRSAVE 16 0 0", "release system32:MPR.DLL"}));
}

class VerifySaverPasswordTest : public ::testing::Test {
 protected:
  void Protect(std::uint32_t value) { platform.Hive.PutDword(DesktopKey, UsePasswordValue, value); }
  bool Verify(THandleValue window = 77) {
    const bool answer = VerifySaverPassword(platform, window);
    EXPECT_EQ(platform.Hive.OpenKeyCount(), 0) << "the key stays open";
    return answer;
  }
  bool Loaded() const {
    // Matches only at the start of the entry. It sees the calls since the log was last cleared,
    // not just those of the latest Verify.
    for (const std::string& call : platform.Calls)
      if (call.rfind("load ", 0) == 0) return true;
    return false;
  }
  TFakePlatform platform;
};

TEST_F(VerifySaverPasswordTest, ProtectionOffNeverLoadsTheLibrary) {
  // An answer of 0 would refuse, so each true below also shows that the library was not asked.
  platform.Files[Cpl] = {true, 0};
  EXPECT_TRUE(Verify());  // no key
  platform.Hive.PutValue("Control Panel\\Desktop", "Other", REG_DWORD_, {1, 0, 0, 0});
  EXPECT_TRUE(Verify());  // no value
  Protect(0);
  EXPECT_TRUE(Verify());
  platform.Hive.DenyOpen = true;
  Protect(1);
  EXPECT_TRUE(Verify());  // key not opened with full access
  EXPECT_FALSE(Loaded());
}

TEST_F(VerifySaverPasswordTest, LowByteOfTheAnswerDecides) {
  // 256 is 0x100 and has a low byte of 0, so it refuses although it is not zero; 257 is 0x101 and
  // accepts. Any bit of the low byte will do, as 0x80 shows.
  const std::vector<std::pair<std::uint32_t, bool>> cases = {
      {0, false}, {1, true}, {256, false}, {257, true}, {0xFFFFFF00u, false}, {0x80, true}};
  Protect(1);
  for (auto [result, expected] : cases) {
    SCOPED_TRACE(result);
    platform.Files[Cpl] = {true, result};
    platform.Calls.clear();
    EXPECT_EQ(Verify(77), expected);
    EXPECT_EQ(platform.Calls, (Log{"directory 260", std::string("load ") + Cpl, "entry VerifyScreenSavePwd",
                                   "verify 77", std::string("release ") + Cpl}));
  }
}

TEST_F(VerifySaverPasswordTest, CheckThatCannotBeMadeLetsTheSaverClose) {
  // 2 instead of 1: any number but zero turns the protection on.
  Protect(2);
  EXPECT_TRUE(Verify());  // no password.cpl
  platform.Files[Cpl] = {false, 0};
  EXPECT_TRUE(Verify());  // no entry
  EXPECT_EQ(platform.Calls.back(), std::string("release ") + Cpl);
  platform.Files[Cpl] = {true, 0, true};
  EXPECT_TRUE(Verify());  // the entry fails
  EXPECT_EQ(platform.Calls.back(), std::string("release ") + Cpl);
}

TEST_F(VerifySaverPasswordTest, ValueOfAnotherTypeCountsAsProtectionOn) {
  platform.Files[Cpl] = {true, 0};
  // The data is all zeros or absent, apart from the character '0', so it is the type, or the
  // length of five bytes, that turns the protection on.
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> values = {
      {REG_SZ_, {'0', 0}}, {REG_BINARY_, {0, 0, 0, 0, 0, 0, 0, 0}}, {REG_BINARY_, {}}, {REG_DWORD_, {0, 0, 0, 0, 0}}};
  for (const auto& [type, data] : values) {
    SCOPED_TRACE(type);
    platform.Hive.PutValue(DesktopKey, UsePasswordValue, type, data);
    EXPECT_FALSE(Verify());
  }
}

TEST_F(VerifySaverPasswordTest, ShortDwordReadsItsBytesAsTheLowPartOfTheNumber) {
  platform.Files[Cpl] = {true, 0};
  // The whole number is tested here, not its low byte: {0, 1} reads as 256 and {0, 0, 0x80} as
  // 0x800000, and both ask for the password. No bytes at all read as 0.
  const std::vector<std::pair<std::vector<std::uint8_t>, bool>> values = {
      {{}, false}, {{0}, false}, {{0, 0, 0}, false}, {{1}, true}, {{0, 1}, true}, {{0, 0, 0x80}, true}};
  for (const auto& [data, asked] : values) {
    SCOPED_TRACE(testing::PrintToString(data));
    platform.Hive.PutValue(DesktopKey, UsePasswordValue, REG_DWORD_, data);
    platform.Calls.clear();
    EXPECT_EQ(Verify(), !asked);  // the check, when asked, refuses
    EXPECT_EQ(Loaded(), asked);
  }
}

TEST_F(VerifySaverPasswordTest, SettingIsReadAfreshOnEveryCall) {
  platform.Files[Cpl] = {true, 0};
  Protect(1);
  EXPECT_FALSE(Verify());
  Protect(0);
  EXPECT_TRUE(Verify());
}

TEST_F(VerifySaverPasswordTest, NoSystemDirectoryLoadsTheBareNameFromTheSystemDirectoryOnly) {
  Protect(1);
  platform.Directory = std::nullopt;
  platform.Files[Cpl] = {true, 0};
  EXPECT_TRUE(Verify());  // the full path is not tried
  // The bare name is now on the disk and its entry answers 0, so the refusal proves that this
  // library was the one asked.
  platform.Files["system32:password.cpl"] = {true, 0};
  EXPECT_FALSE(Verify());
}

}  // namespace
}  // namespace tessellon
