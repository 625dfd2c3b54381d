#include "Options.h"

#include <gtest/gtest.h>

namespace tessellon::x11 {
namespace {

// The words every saver command line has (-speed, -size, -help, -version,
// one or two dashes, the refusals of the parser) are tested once, in
// tests/posix; these are the module's own.

TEST(ModuleOptions, DefaultsAreAnOwnWindowWithSharedMemory) {
  const TModuleOptions options = ParseModuleOptions({});
  EXPECT_EQ(options.Target, TTarget::Default);
  EXPECT_FALSE(options.Fullscreen);
  EXPECT_TRUE(options.UseShm);
}

TEST(ModuleOptions, OwnOptionsWithOneOrTwoDashes) {
  const TModuleOptions options = ParseModuleOptions({"--root", "-fullscreen", "--no-shm"});
  EXPECT_TRUE(options.Error.empty()) << options.Error;
  EXPECT_EQ(options.Target, TTarget::Root);
  EXPECT_TRUE(options.Fullscreen);
  EXPECT_FALSE(options.UseShm);
  EXPECT_EQ(ParseModuleOptions({"--root", "-window"}).Target, TTarget::Window);  // the last one counts
}

TEST(ModuleOptions, WindowIdsInDecimalOrHex) {
  struct {
    const char* text;
    unsigned long id;
  } const good[] = {{"4194305", 4194305}, {"0x400001", 0x400001}, {"0X1fffffff", 0x1FFFFFFF}, {"7", 7}};
  for (const auto& c : good) {
    const TModuleOptions options = ParseModuleOptions({"--window-id", c.text});
    EXPECT_EQ(options.Target, TTarget::WindowId) << c.text;
    EXPECT_EQ(options.WindowId, c.id) << c.text;
  }
  for (const char* bad : {"", "0", "0x", "-5", "+5", "12abc", "0x20000000", "99999999999999999999", " 5", "0x-1",
                          "0x0x200001", "0x 5", "5 "}) {
    unsigned long id = 0;
    EXPECT_FALSE(ParseWindowId(bad, id)) << '"' << bad << '"';
  }
}

TEST(ModuleOptions, BadInputIsRefusedWithTheReason) {
  struct {
    std::vector<std::string> args;
    const char* reason;
  } const cases[] = {
      {{"-window-id"}, "-window-id needs a window id"},
      {{"-window-id", "0"}, "bad window id \"0\""},
      {{"-display"}, "-display needs a display name"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseModuleOptions(c.args).Error, c.reason) << c.args[0];
}

}  // namespace
}  // namespace tessellon::x11
