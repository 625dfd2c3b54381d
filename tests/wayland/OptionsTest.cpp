#include <gtest/gtest.h>

#include "Options.h"

namespace tessellon::wayland {
namespace {

TEST(WaylandOptions, DefaultsAndTheSaversTablesByNameWithOneOrTwoDashes) {
  const TWaylandOptions defaults = ParseWaylandOptions({});
  EXPECT_EQ(defaults.Speed, 1);
  EXPECT_EQ(defaults.Size, 1);
  EXPECT_FALSE(defaults.BlackBackground);
  EXPECT_TRUE(defaults.Error.empty());

  const TWaylandOptions options =
      ParseWaylandOptions({"--speed", "really-slow", "-size", "random", "--background", "black"});
  EXPECT_TRUE(options.Error.empty()) << options.Error;
  EXPECT_EQ(options.Speed, 3);
  EXPECT_EQ(options.Size, 3);
  EXPECT_TRUE(options.BlackBackground);
  EXPECT_FALSE(ParseWaylandOptions({"-background", "black", "-background", "desktop"}).BlackBackground);

  const char* speeds[] = {"fast", "regular", "slow", "really-slow"};
  const char* sizes[] = {"large", "regular", "small", "random"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ParseWaylandOptions({"-speed", speeds[i]}).Speed, i);
    EXPECT_EQ(ParseWaylandOptions({"--size", sizes[i]}).Size, i);
  }
  for (const char* help : {"-h", "--h", "-help", "--help"}) EXPECT_TRUE(ParseWaylandOptions({help}).Help) << help;
  EXPECT_TRUE(ParseWaylandOptions({"--version"}).Version);
}

TEST(WaylandOptions, BadInputIsRefusedWithTheReason) {
  struct {
    std::vector<std::string> args;
    const char* reason;
  } const cases[] = {
      {{"-bogus"}, "unknown option \"-bogus\""},
      {{"speed"}, "unknown argument \"speed\""},
      {{"-"}, "unknown argument \"-\""},
      {{"---speed", "fast"}, "unknown option \"---speed\""},
      {{"-speed"}, "-speed needs a value"},
      {{"--size"}, "--size needs a value"},
      {{"-speed", "Fast"}, "bad speed \"Fast\""},
      {{"-size", "huge"}, "bad size \"huge\""},
      {{"-background"}, "-background needs a value"},
      {{"-background", "white"}, "bad background \"white\""},
      {{"-root"}, "unknown option \"-root\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWaylandOptions(c.args).Error, c.reason) << c.args[0];
}

}  // namespace
}  // namespace tessellon::wayland
