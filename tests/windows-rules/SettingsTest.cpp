/*
 * Checks how TSettings loads and saves Speed and Size, and the TRegistry and TMemoryRegistry
 * classes it is tested with. Loading tries the machine's policy, the user's policy, the user's own
 * key and the default, for each value separately; saving leaves out whatever a policy supplied.
 * Most tests fill an in-memory hive, construct TSettings on it and compare fields, error text and
 * stored bytes. Where the order of operations matters, a logging wrapper stands between the two.
 * The count of open keys is checked throughout, since a key must be closed on the failing paths as
 * well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Product.h"
#include "Registry.h"
#include "RegistryErrorOf.h"
#include "Settings.h"

namespace tessellon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The four bytes of a stored dword, lowest first: 0x1234 gives {0x34, 0x12, 0, 0}. Written out by
// shifts, so the expected bytes do not depend on the byte order of the machine running the test.
Bytes Dword(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// "HKLM read ", "HKCU all ": the hive and the access a key is asked for.
std::string Where(TRegistryRoot root, TRegistryAccess access) {
  return std::string(root == TRegistryRoot::LocalMachine ? "HKLM " : "HKCU ") +
         (access == TRegistryAccess::Read ? "read " : "all ");
}

// Passes every call on to an in-memory hive and keeps a log of them, so that
// the order of operations and a write failing for one name only can be seen.
class TLoggingRegistry final : public TRegistryBackend {
 public:
  // Tests put values into Store directly, which keeps their preparation out of Log.
  TMemoryRegistry Store;
  std::vector<std::string> Log;
  std::string FailWriteOf;  // SetValue of this name answers ERROR_ACCESS_DENIED_

  long OpenKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) override {
    Log.push_back("open " + Where(root, access) + std::string(path));
    return Store.OpenKey(root, path, access, key);
  }
  long CreateKey(TRegistryRoot root, std::string_view path, TRegistryAccess access, Key& key) override {
    Log.push_back("create " + Where(root, access) + std::string(path));
    return Store.CreateKey(root, path, access, key);
  }
  long QueryValue(Key key, std::string_view name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override {
    Log.push_back("query " + std::string(name));
    return Store.QueryValue(key, name, type, data, size);
  }
  long SetValue(Key key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                std::uint32_t size) override {
    Log.push_back("set " + std::string(name));
    // Refused after the logging and before the store is reached, so the attempt shows in Log while
    // the old value stays as it was.
    if (name == FailWriteOf) return ERROR_ACCESS_DENIED_;
    return Store.SetValue(key, name, type, data, size);
  }
  void CloseKey(Key key) override {
    // Does not say which key, so tests rely on the position of the entry and on OpenKeyCount of
    // the store.
    Log.push_back("close");
    Store.CloseKey(key);
  }
};

// ---- Loading ---------------------------------------------------------------

TEST(SettingsLoad, NoKeyKeepsDefaultsAndCreatesNothing) {
  // The defaults are 1 and 1. An open that fails leaves nothing to close, so the expected log has
  // neither a query nor a close.
  TLoggingRegistry registry;
  TSettings settings(registry);
  EXPECT_EQ(settings.Speed, 1);
  EXPECT_EQ(settings.Size, 1);
  EXPECT_FALSE(registry.Store.KeyExists(SettingsKey));
  EXPECT_FALSE(registry.Store.KeyExists("Software"));
  // The policies first, each for reading only, then the user's own key.
  EXPECT_EQ(registry.Log, (std::vector<std::string>{"open HKLM read Software\\Policies\\Tessellon",
                                                    "open HKCU read Software\\Policies\\Tessellon",
                                                    "open HKCU all Software\\Tessellon"}));
  EXPECT_EQ(registry.Store.OpenKeyCount(), 0);
}

TEST(SettingsLoad, ReadsWhatExists) {
  // Each fill writes to the user's own key, and a value it leaves out is expected at its default
  // of 1. An empty dword is different from a missing one: it is present and reads as 0.
  struct Case {
    const char* what;
    std::function<void(TMemoryRegistry&)> fill;
    std::int32_t speed, size;
  };
  // clang-format off
  const Case cases[] = {
      {"both", [](auto& r) { r.PutDword(SettingsKey, "Speed", 0); r.PutDword(SettingsKey, "Size", 2); }, 0, 2},
      {"only Size", [](auto& r) { r.PutDword(SettingsKey, "Size", 3); }, 1, 3},
      {"only Speed", [](auto& r) { r.PutDword(SettingsKey, "Speed", 3); }, 3, 1},
      {"empty key", [](auto& r) { r.PutValue(SettingsKey, "Other", REG_SZ_, {'x', 0}); }, 1, 1},
      {"two's complement", [](auto& r) { r.PutDword(SettingsKey, "Speed", 4294967295u); }, -1, 1},
      {"out of range kept", [](auto& r) { r.PutDword(SettingsKey, "Size", 7); }, 1, 7},
      {"names in other case",
       [](auto& r) { r.PutDword("SOFTWARE\\tessellon", "speed", 2); r.PutDword(SettingsKey, "SIZE", 0); }, 2, 0},
      // Bytes that are present are the low part; the missing ones read as 0.
      {"short dword", [](auto& r) { r.PutValue(SettingsKey, "Speed", REG_DWORD_, {0x34, 0x12}); }, 0x1234, 1},
      {"empty dword", [](auto& r) { r.PutValue(SettingsKey, "Size", REG_DWORD_, {}); }, 1, 0},
      {"key not openable",
       [](auto& r) { r.PutDword(SettingsKey, "Speed", 3); r.DenyOpen = true; }, 1, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryRegistry registry;
    c.fill(registry);
    TSettings settings(registry);
    EXPECT_EQ(settings.Speed, c.speed);
    EXPECT_EQ(settings.Size, c.size);
    // Checked in each case, including the one where the key could not be opened at all.
    EXPECT_EQ(registry.OpenKeyCount(), 0);
  }
}

TEST(SettingsLoad, ValueOfAnotherKindFailsConstruction) {
  // The length decides which message appears. A value of more than four bytes does not fit the
  // read and gives "Failed to get data", even when its type is dword; a shorter one of another
  // type gives "Invalid data type". So the text "abc" with its zero, four bytes, gets the second
  // message, and "Regular" with its zero, eight bytes, the first.
  struct Case {
    const char* what;
    std::function<void(TMemoryRegistry&)> fill;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"Speed as short text", [](auto& r) { r.PutValue(SettingsKey, "Speed", REG_SZ_, {'a', 'b', 'c', 0}); },
       "Invalid data type for 'Speed'"},
      {"Size as 8-byte binary", [](auto& r) { r.PutValue(SettingsKey, "Size", REG_BINARY_, Bytes(8, 1)); },
       "Failed to get data for 'Size'"},
      {"Speed as 4-byte binary", [](auto& r) { r.PutValue(SettingsKey, "Speed", REG_BINARY_, Dword(2)); },
       "Invalid data type for 'Speed'"},
      {"Speed as long text",
       [](auto& r) { r.PutValue(SettingsKey, "Speed", REG_SZ_, {'R', 'e', 'g', 'u', 'l', 'a', 'r', 0}); },
       "Failed to get data for 'Speed'"},
      {"Size as 5-byte dword", [](auto& r) { r.PutValue(SettingsKey, "Size", REG_DWORD_, Bytes(5, 0)); },
       "Failed to get data for 'Size'"},
      {"good Speed, bad Size",
       [](auto& r) { r.PutDword(SettingsKey, "Speed", 2); r.PutValue(SettingsKey, "Size", REG_NONE_, {}); },
       "Invalid data type for 'Size'"},
      {"both bad: Speed is read first",
       [](auto& r) {
         r.PutValue(SettingsKey, "Speed", REG_SZ_, {'1', 0});
         r.PutValue(SettingsKey, "Size", REG_BINARY_, Bytes(8, 0));
       },
       "Invalid data type for 'Speed'"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryRegistry registry;
    c.fill(registry);
    // A copy, not a reference, so the count from before the load is still there to compare with
    // afterwards.
    const auto before = *registry.Values(SettingsKey);
    // The constructor without an error argument throws. No object exists then, so the key it had
    // opened must be closed on the way out, which the next check confirms.
    EXPECT_EQ(ErrorOf([&] { TSettings settings(registry); }), c.message);
    EXPECT_EQ(registry.OpenKeyCount(), 0);
    EXPECT_EQ(registry.Values(SettingsKey)->size(), before.size());  // loading writes nothing
  }
}

// A window's instance: a bad value falls back to its default, a good one
// beside it is kept, and the first error is given back for the report.
TEST(SettingsLoad, ABadValueCostsOnlyItself) {
  // Both fields are usable even when error is set, because this constructor reports the failure
  // through its second argument instead of throwing.
  struct Case {
    const char* what;
    std::function<void(TMemoryRegistry&)> fill;
    std::int32_t speed, size;
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
      {"Speed as text, good Size",
       [](auto& r) { r.PutValue(SettingsKey, "Speed", REG_SZ_, {'a', 'b', 'c', 0}); r.PutDword(SettingsKey, "Size", 2); },
       1, 2, "Invalid data type for 'Speed'"},
      {"good Speed, Size as 8-byte binary",
       [](auto& r) { r.PutDword(SettingsKey, "Speed", 3); r.PutValue(SettingsKey, "Size", REG_BINARY_, Bytes(8, 1)); },
       3, 1, "Failed to get data for 'Size'"},
      {"both bad: the first error is Speed's",
       [](auto& r) {
         r.PutValue(SettingsKey, "Speed", REG_SZ_, {'R', 'e', 'g', 'u', 'l', 'a', 'r', 0});
         r.PutValue(SettingsKey, "Size", REG_NONE_, {});
       },
       1, 1, "Failed to get data for 'Speed'"},
      {"both good, one out of range: no error, kept as stored",
       [](auto& r) { r.PutDword(SettingsKey, "Speed", 99); r.PutDword(SettingsKey, "Size", 0); }, 99, 0, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryRegistry registry;
    c.fill(registry);
    // A text that no load produces, so a constructor that left the argument alone would not pass
    // for one that cleared it.
    std::string error = "(unset)";
    TSettings settings(registry, error);
    EXPECT_EQ(settings.Speed, c.speed);
    EXPECT_EQ(settings.Size, c.size);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(registry.OpenKeyCount(), 0);
  }
  // A missing key is no error either: the text comes back empty and the key is not created.
  TMemoryRegistry none;
  std::string error = "(unset)";
  TSettings settings(none, error);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(none.KeyExists(SettingsKey));
}

// ---- Policies --------------------------------------------------------------

constexpr auto Machine = TRegistryRoot::LocalMachine;
constexpr auto User = TRegistryRoot::CurrentUser;
// The ending of a policy error, which names the full key with its hive. Errors of the user's own
// settings name only the value, so the two kinds can be told apart.
constexpr const char* MachinePolicyName = "HKEY_LOCAL_MACHINE\\Software\\Policies\\Tessellon";
constexpr const char* UserPolicyName = "HKEY_CURRENT_USER\\Software\\Policies\\Tessellon";

// Each value on its own takes the machine's policy, the user's policy, the
// user's setting, the default: the first that is a number naming an entry.
TEST(SettingsPolicy, EachValueTakesItsFirstGoodSource) {
  using S = TSettingSource;
  // A policy counts only as a number in range: 0 and 3 are accepted here, while 4, 9 and -1 are
  // passed over with an error. The user's own setting has no such limit, as the loading tests show
  // by keeping 7 and 99. The two sources are compared along with the numbers, since the same
  // number could come from different places.
  struct Case {
    const char* what;
    std::function<void(TMemoryRegistry&)> fill;  // over the user's own Speed 2 and Size 0
    std::int32_t speed, size;
    S speedSource, sizeSource;
    std::string error;
  };
  // clang-format off
  const Case cases[] = {
      {"none", [](auto&) {}, 2, 0, S::User, S::User, ""},
      {"an empty policy key", [](auto& r) { r.PutValue(Machine, PolicyKey, "Other", REG_SZ_, {'x', 0}); }, 2, 0,
       S::User, S::User, ""},
      {"machine policy", [](auto& r) { r.PutDword(Machine, PolicyKey, "Speed", 0); }, 0, 0, S::MachinePolicy, S::User,
       ""},
      {"user policy", [](auto& r) { r.PutDword(User, PolicyKey, "Size", 3); }, 2, 3, S::User, S::UserPolicy, ""},
      {"both: the machine's wins, value by value",
       [](auto& r) {
         r.PutDword(Machine, PolicyKey, "Speed", 3);
         r.PutDword(User, PolicyKey, "Speed", 1);
         r.PutDword(User, PolicyKey, "Size", 2);
       },
       3, 2, S::MachinePolicy, S::UserPolicy, ""},
      {"machine policy of the wrong type: the user's policy",
       [](auto& r) {
         r.PutValue(Machine, PolicyKey, "Speed", REG_SZ_, {'1', 0});
         r.PutDword(Machine, PolicyKey, "Size", 1);
         r.PutDword(User, PolicyKey, "Speed", 3);
       },
       3, 1, S::UserPolicy, S::MachinePolicy, std::string("Invalid data type for 'Speed' in ") + MachinePolicyName},
      {"machine policy out of range: the user's setting",
       [](auto& r) { r.PutDword(Machine, PolicyKey, "Speed", 4); r.PutDword(Machine, PolicyKey, "Size", 2); }, 2, 2,
       S::User, S::MachinePolicy, std::string("Invalid value 4 for 'Speed' in ") + MachinePolicyName},
      {"user policy negative, beside a good machine Speed",
       [](auto& r) { r.PutDword(User, PolicyKey, "Size", 4294967295u); r.PutDword(Machine, PolicyKey, "Speed", 1); },
       1, 0, S::MachinePolicy, S::User, std::string("Invalid value -1 for 'Size' in ") + UserPolicyName},
      {"user policy too long to read",
       [](auto& r) { r.PutValue(User, PolicyKey, "Size", REG_BINARY_, Bytes(8, 0)); }, 2, 0, S::User, S::User,
       std::string("Failed to get data for 'Size' in ") + UserPolicyName},
      {"bad policy over a bad user value: the default, the first error reported",
       [](auto& r) {
         // Two sources fail for Size, the 9 and then the text, so it ends at the default 1. Only
         // the first failure, the 9 in the machine's policy, reaches error.
         r.PutDword(Machine, PolicyKey, "Size", 9);
         r.PutValue(User, SettingsKey, "Size", REG_SZ_, {'a', 'b', 'c', 0});
       },
       2, 1, S::User, S::Default, std::string("Invalid value 9 for 'Size' in ") + MachinePolicyName},
      // A source that is not used is not read, and its faults are not reported.
      {"a policy hides a bad value below it",
       [](auto& r) {
         r.PutDword(User, PolicyKey, "Speed", 0);
         r.PutValue(User, SettingsKey, "Speed", REG_SZ_, {'a', 'b', 'c', 0});
       },
       0, 0, S::UserPolicy, S::User, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryRegistry registry;
    // Written before the case's own fill, so that a case can replace them with something bad.
    registry.PutDword(SettingsKey, "Speed", 2);
    registry.PutDword(SettingsKey, "Size", 0);
    c.fill(registry);
    std::string error = "(unset)";
    TSettings settings(registry, error);
    EXPECT_EQ(settings.Speed, c.speed);
    EXPECT_EQ(settings.Size, c.size);
    EXPECT_EQ(settings.SpeedSource, c.speedSource);
    EXPECT_EQ(settings.SizeSource, c.sizeSource);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(registry.OpenKeyCount(), 0);
    // The throwing constructor must stop at the same fault that the other one reports, with the
    // same text. Cases without an error are left out, since ErrorOf would answer "(no error)" for
    // them.
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorOf([&] { TSettings raising(registry); }), c.error);
    }
  }
}

TEST(SettingsPolicy, BothValuesByTheMachineLeaveTheUsersKeysUnopened) {
  // The log is compared whole: the machine's policy key is the only one opened, and neither the
  // user's policy key nor the user's settings key appears. The number of queries for each value is
  // fixed as well, so reading in another way changes this list.
  TLoggingRegistry registry;
  registry.Store.PutDword(Machine, PolicyKey, "Speed", 0);
  registry.Store.PutDword(Machine, PolicyKey, "Size", 3);
  TSettings settings(registry);
  EXPECT_TRUE(settings.SpeedByPolicy());
  EXPECT_TRUE(settings.SizeByPolicy());
  EXPECT_EQ(registry.Log, (std::vector<std::string>{"open HKLM read Software\\Policies\\Tessellon", "query Speed",
                                                    "query Speed", "query Size", "query Size", "close"}));
}

// Save writes the user's own value of every field that no policy sets.
TEST(SettingsPolicy, SaveNeverWritesAValueThatAPolicySets) {
  // An empty log means that Save did not even create the key.
  struct Case {
    const char* what;
    std::function<void(TMemoryRegistry&)> fill;
    std::vector<std::string> log;
    std::uint32_t speed, size;  // stored afterwards; 0xDEADBEEF for none
  };
  // clang-format off
  const Case cases[] = {
      {"none", [](auto&) {}, {"create HKCU all Software\\Tessellon", "set Speed", "set Size", "close"}, 3, 2},
      {"Speed by the machine", [](auto& r) { r.PutDword(Machine, PolicyKey, "Speed", 0); },
       {"create HKCU all Software\\Tessellon", "set Size", "close"}, 0xDEADBEEF, 2},
      {"Size by the user's policy", [](auto& r) { r.PutDword(User, PolicyKey, "Size", 0); },
       {"create HKCU all Software\\Tessellon", "set Speed", "close"}, 3, 0xDEADBEEF},
      {"both", [](auto& r) { r.PutDword(Machine, PolicyKey, "Speed", 0); r.PutDword(User, PolicyKey, "Size", 0); },
       {}, 0xDEADBEEF, 0xDEADBEEF},
      {"a bad policy is no policy", [](auto& r) { r.PutDword(Machine, PolicyKey, "Speed", 7); },
       {"create HKCU all Software\\Tessellon", "set Speed", "set Size", "close"}, 3, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLoggingRegistry registry;
    c.fill(registry.Store);
    std::string error;
    // The variant with an error argument is needed for the last case, where the bad policy would
    // make the other constructor throw before there was anything to save.
    TSettings settings(registry, error);
    // Changed after loading, also where a policy supplied the value, so a Save that ignored the
    // source would write 3 or 2 and be caught.
    settings.Speed = 3;
    settings.Size = 2;
    // Drops the entries made by loading; what follows is the work of Save alone.
    registry.Log.clear();
    settings.Save();
    EXPECT_EQ(registry.Log, c.log);
    // Reads only the lowest byte, which is enough for the 2 and 3 saved here. One byte can never
    // equal 0xDEADBEEF, so a stored value is not mistaken for a missing one.
    const auto stored = [&](const char* name) -> std::uint32_t {
      const auto* values = registry.Store.Values(SettingsKey);
      if (!values || !values->contains(name)) return 0xDEADBEEF;
      return static_cast<std::uint32_t>(values->at(name).Data[0]);
    };
    EXPECT_EQ(stored("Speed"), c.speed);
    EXPECT_EQ(stored("Size"), c.size);
    // The user's key was absent at the start, so it exists afterwards exactly in the cases where
    // Save had something to write.
    EXPECT_EQ(registry.Store.KeyExists(SettingsKey), !c.log.empty());
  }
}

// ---- Saving ----------------------------------------------------------------

TEST(SettingsSave, CreatesTheKeyWithExactlyTwoDwords) {
  TLoggingRegistry registry;
  TSettings settings(registry);
  // Neither number names an entry that a policy could set, but Save stores the fields as they are.
  // -1 goes out as 0xFFFFFFFF and comes back as -1 in the reload below.
  settings.Speed = 7;
  settings.Size = -1;
  registry.Log.clear();
  settings.Save();
  EXPECT_EQ(registry.Log,
            (std::vector<std::string>{"create HKCU all Software\\Tessellon", "set Speed", "set Size", "close"}));
  // The second round looks at the result of the Save at the end of the first: saving again
  // overwrites the two values and adds none.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto* values = registry.Store.Values(SettingsKey);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ(values->at("Speed").Type, REG_DWORD_);
    EXPECT_EQ(values->at("Speed").Data, Dword(7));
    EXPECT_EQ(values->at("Size").Type, REG_DWORD_);
    EXPECT_EQ(values->at("Size").Data, Dword(0xFFFFFFFFu));
    settings.Save();
  }
  TSettings reloaded(registry);
  EXPECT_EQ(reloaded.Speed, 7);
  EXPECT_EQ(reloaded.Size, -1);
  EXPECT_EQ(registry.Store.OpenKeyCount(), 0);
}

TEST(SettingsSave, KeyThatCannotBeMadeWritesNothingAndRaisesNothing) {
  TMemoryRegistry registry;
  TSettings settings(registry);
  settings.Speed = 3;
  // Set only after the settings are constructed, so that it is Save that meets the refusal.
  registry.DenyOpen = true;
  EXPECT_NO_THROW(settings.Save());
  EXPECT_FALSE(registry.KeyExists(SettingsKey));
  EXPECT_EQ(registry.OpenKeyCount(), 0);
}

// Speed is written before Size and nothing is rolled back. If Speed fails, Size keeps its old 0;
// if Size fails, Speed already holds the new 2. The key is closed in both cases.
TEST(SettingsSave, FailedWriteRaisesAndStopsThere) {
  for (const char* failing : {"Speed", "Size"}) {
    SCOPED_TRACE(failing);
    TLoggingRegistry registry;
    registry.Store.PutDword(SettingsKey, "Speed", 0);
    registry.Store.PutDword(SettingsKey, "Size", 0);
    TSettings settings(registry);
    settings.Speed = 2;
    settings.Size = 3;
    registry.FailWriteOf = failing;
    registry.Log.clear();
    EXPECT_EQ(ErrorOf([&] { settings.Save(); }), std::string("Failed to set data for '") + failing + "'");
    const auto& values = *registry.Store.Values(SettingsKey);
    // Made into a std::string so that the texts are compared and not the pointers.
    if (failing == std::string("Speed")) {
      EXPECT_EQ(registry.Log, (std::vector<std::string>{"create HKCU all Software\\Tessellon", "set Speed", "close"}));
      EXPECT_EQ(values.at("Size").Data, Dword(0));  // never written
    } else {
      EXPECT_EQ(values.at("Speed").Data, Dword(2));
    }
    EXPECT_EQ(registry.Store.OpenKeyCount(), 0);
  }
}

TEST(SettingsSave, DeniedWriteOfTheStoreItself) {
  TMemoryRegistry registry;
  TSettings settings(registry);
  // Unlike DenyOpen, this lets the key be created and refuses only the writing of values, so Save
  // raises an error instead of returning quietly.
  registry.DenyWrite = true;
  EXPECT_EQ(ErrorOf([&] { settings.Save(); }), "Failed to set data for 'Speed'");
  ASSERT_NE(registry.Values(SettingsKey), nullptr);  // the key was made before the write failed
  EXPECT_TRUE(registry.Values(SettingsKey)->empty());
  EXPECT_EQ(registry.OpenKeyCount(), 0);
}

TEST(SettingsSave, ChangedFieldsWithoutSaveLeaveTheRegistryAlone) {
  TLoggingRegistry registry;
  registry.Store.PutDword(SettingsKey, "Speed", 2);
  {
    TSettings settings(registry);
    settings.Speed = 0;
    settings.Size = 3;
  }
  for (const auto& entry : registry.Log) EXPECT_NE(entry.rfind("set", 0), 0u) << entry;
  EXPECT_EQ(registry.Store.Values(SettingsKey)->size(), 1u);
  EXPECT_EQ(registry.Store.Values(SettingsKey)->at("Speed").Data, Dword(2));
}

// ---- The registry class and the in-memory hive -----------------------------

TEST(Registry, OpenKeyPathsAndFailures) {
  // Follows one TRegistry through a chain of opens, where each step depends on the key left open
  // by the one before; moving a step changes what the later relative paths mean.
  TMemoryRegistry store;
  store.PutDword("Software\\Tessellon", "Speed", 1);
  store.PutDword("Control Panel\\Desktop", "ScreenSaveUsePassword", 1);
  TRegistry registry(store);

  EXPECT_FALSE(registry.OpenKey("Software\\Missing", false));
  EXPECT_FALSE(store.KeyExists("Software\\Missing"));
  EXPECT_FALSE(registry.ValueExists("Speed"));  // nothing open

  ASSERT_TRUE(registry.OpenKey("Software", false));   // relative, no key open: from the root
  ASSERT_TRUE(registry.OpenKey("Tessellon", false));  // relative to the open key
  EXPECT_TRUE(registry.ValueExists("Speed"));
  // Opening Tessellon closed Software. Without that, the count would be 2 here and would grow with
  // each successful open.
  EXPECT_EQ(store.OpenKeyCount(), 1);  // one key open at a time

  // A Desktop key does exist under Control Panel, but a path without a leading backslash is looked
  // up under the open key only.
  EXPECT_FALSE(registry.OpenKey("Desktop", false));  // Software\Tessellon\Desktop
  EXPECT_TRUE(registry.ValueExists("Speed"));        // a failed open keeps the open key

  ASSERT_TRUE(registry.OpenKey("\\Control Panel\\Desktop", false));  // from the root
  EXPECT_TRUE(registry.ValueExists("ScreenSaveUsePassword"));
  EXPECT_FALSE(registry.ValueExists("Speed"));

  ASSERT_TRUE(registry.OpenKey("\\Software\\A\\B", true));  // made with the keys on the way
  // Found in other letter case too, since key names are compared without regard to it.
  EXPECT_TRUE(store.KeyExists("software\\a"));
  EXPECT_TRUE(store.KeyExists("Software\\A\\B"));

  registry.CloseKey();
  EXPECT_EQ(store.OpenKeyCount(), 0);
  // With no key open, reading and writing raise an error, while ValueExists above simply answered
  // false.
  EXPECT_EQ(ErrorOf([&] { registry.ReadInteger("Speed"); }), "Failed to get data for 'Speed'");
  EXPECT_EQ(ErrorOf([&] { registry.WriteInteger("Speed", 1); }), "Failed to set data for 'Speed'");
}

TEST(Registry, DestructorClosesTheKeyAndDenialsApplyToBothOpens) {
  TMemoryRegistry store;
  {
    TRegistry registry(store);
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    EXPECT_EQ(store.OpenKeyCount(), 1);
  }
  EXPECT_EQ(store.OpenKeyCount(), 0);
  // The key made above still exists, so the first refusal comes from DenyOpen and not from a
  // missing key. The second shows that creating is refused too and leaves nothing behind.
  store.DenyOpen = true;
  TRegistry registry(store);
  EXPECT_FALSE(registry.OpenKey(SettingsKey, false));
  EXPECT_FALSE(registry.OpenKey("Software\\Other", true));
  EXPECT_FALSE(store.KeyExists("Software\\Other"));
  EXPECT_EQ(store.OpenKeyCount(), 0);
}

TEST(Registry, ValueExistsWhateverTheType) {
  TMemoryRegistry store;
  // The ten-byte text and the 100-byte blob could not be read as numbers, yet they count as
  // present: only the name matters, in any letter case.
  store.PutValue(SettingsKey, "Text", REG_SZ_, {'l', 'o', 'n', 'g', ' ', 't', 'e', 'x', 't', 0});
  store.PutValue(SettingsKey, "Blob", REG_BINARY_, Bytes(100, 7));
  store.PutValue(SettingsKey, "None", REG_NONE_, {});
  TRegistry registry(store);
  ASSERT_TRUE(registry.OpenKey(SettingsKey, false));
  for (const char* name : {"Text", "text", "Blob", "None"}) EXPECT_TRUE(registry.ValueExists(name)) << name;
  EXPECT_FALSE(registry.ValueExists("Speed"));
}

// The two hives never meet; a key asked for reading refuses writes, and the
// machine's hive opens for reading only unless told otherwise.
TEST(Registry, TwoHivesAndKeysForReadingOnly) {
  TMemoryRegistry store;
  store.PutDword(TRegistryRoot::LocalMachine, PolicyKey, "Speed", 3);
  {
    TRegistry user(store);
    // The value was put into the machine's hive only, so the same path is missing here.
    EXPECT_FALSE(user.OpenKey(PolicyKey, false));
    // No access is named, so all access is asked for, and that alone makes the open fail; the
    // reader below opens the same key with Read.
    TRegistry machine(store, TRegistryRoot::LocalMachine);
    EXPECT_FALSE(machine.OpenKey(PolicyKey, false)) << "all access to the machine's hive is refused";
    TRegistry reader(store, TRegistryRoot::LocalMachine, TRegistryAccess::Read);
    ASSERT_TRUE(reader.OpenKey(PolicyKey, false));
    EXPECT_EQ(reader.ReadInteger("Speed"), 3);
    EXPECT_EQ(ErrorOf([&] { reader.WriteInteger("Speed", 1); }), "Failed to set data for 'Speed'");
  }
  // Lifts the refusal seen above, so the machine's hive now accepts an open with all access and a
  // new key.
  store.MachineReadOnly = false;
  TRegistry machine(store, TRegistryRoot::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("Software\\Other", true));
  machine.WriteInteger("N", 5);
  EXPECT_TRUE(store.KeyExists(TRegistryRoot::LocalMachine, "Software\\Other"));
  // Called without a root, KeyExists looks in the user's hive, which the new key must not have
  // reached.
  EXPECT_FALSE(store.KeyExists("Software\\Other"));
  EXPECT_STREQ(RootName(TRegistryRoot::LocalMachine), "HKEY_LOCAL_MACHINE");
  EXPECT_STREQ(RootName(TRegistryRoot::CurrentUser), "HKEY_CURRENT_USER");
}

// The size rules of RegQueryValueExA, which ReadInteger's errors stand on.
TEST(MemoryRegistry, QueryValueSizeRules) {
  TMemoryRegistry store;
  store.PutValue(SettingsKey, "Blob", REG_BINARY_, {1, 2, 3, 4, 5, 6});
  TRegistryBackend::Key key = 0;
  ASSERT_EQ(store.OpenKey(SettingsKey, key), ERROR_SUCCESS_);

  std::uint32_t type = 0, size = 0;
  // Without a data buffer the call succeeds and reports type and length, so a caller can learn the
  // size first.
  EXPECT_EQ(store.QueryValue(key, "blob", &type, nullptr, &size), ERROR_SUCCESS_);  // size query
  EXPECT_EQ(type, REG_BINARY_);
  EXPECT_EQ(size, 6u);

  std::uint8_t data[8] = {};
  // size goes in as the room offered and comes out as the room needed. Offering 4 bytes for a
  // 6-byte value fails, but still reports 6 and the type; type is zeroed first so that the check
  // below proves it was written by this call.
  size = 4;
  type = 0;
  EXPECT_EQ(store.QueryValue(key, "Blob", &type, data, &size), ERROR_MORE_DATA_);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_BINARY_);

  size = 6;
  // The type may be left out, but data without a size may not, as the next call but one shows.
  EXPECT_EQ(store.QueryValue(key, "Blob", nullptr, data, &size), ERROR_SUCCESS_);
  EXPECT_EQ(Bytes(data, data + 6), (Bytes{1, 2, 3, 4, 5, 6}));

  EXPECT_EQ(store.QueryValue(key, "Blob", &type, data, nullptr), ERROR_INVALID_PARAMETER_);
  EXPECT_EQ(store.QueryValue(key, "Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND_);

  // A closed key is refused for reading and for writing, so its number does not go on working
  // after the close.
  store.CloseKey(key);
  EXPECT_EQ(store.QueryValue(key, "Blob", &type, nullptr, &size), ERROR_INVALID_HANDLE_);
  EXPECT_EQ(store.SetValue(key, "Blob", REG_DWORD_, data, 4), ERROR_INVALID_HANDLE_);
  EXPECT_EQ(store.OpenKeyCount(), 0);
}

}  // namespace
}  // namespace tessellon
