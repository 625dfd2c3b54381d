#include <gtest/gtest.h>

#include "Options.h"

namespace tessellon::wayland {
namespace {

// The words every saver command line has (-speed, -size, -help, -version,
// one or two dashes, the refusals of the parser) are tested once, in
// tests/posix; these are the program's own.

TEST(WaylandOptions, TheDesktopPictureUnlessTheBackgroundIsBlack) {
  EXPECT_FALSE(ParseWaylandOptions({}).BlackBackground);
  const TWaylandOptions options = ParseWaylandOptions({"--background", "black"});
  EXPECT_TRUE(options.Error.empty()) << options.Error;
  EXPECT_TRUE(options.BlackBackground);
  EXPECT_FALSE(ParseWaylandOptions({"-background", "black", "-background", "desktop"}).BlackBackground);
}

TEST(WaylandOptions, BadInputIsRefusedWithTheReason) {
  struct {
    std::vector<std::string> args;
    const char* reason;
  } const cases[] = {
      {{"-background"}, "-background needs a value"},
      {{"-background", "white"}, "bad background \"white\""},
      {{"-root"}, "unknown option \"-root\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWaylandOptions(c.args).Error, c.reason) << c.args[0];
}

}  // namespace
}  // namespace tessellon::wayland
