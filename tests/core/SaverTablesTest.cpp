/*
 * Pins the lookups that turn a stored speed or size index into a timer interval and cube sizes.
 * The cases show one rule: an index outside the table behaves as index 1, while size index 3 picks
 * its entry by a random draw. The scripted random source stands in for the real one, so a test
 * fixes each draw and then reads the requested ranges back.
 */
#include "SaverTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "PainterTestSupport.h"

namespace tessellon {
namespace {

TEST(SaverTables, SpeedGivesTheTimerInterval) {
  const struct {
    std::int32_t speed;
    int interval;
  } cases[] = {{0, 150}, {1, 300}, {2, 1000}, {3, 4000}, {4, 300}, {7, 300}, {-1, 300}, {INT_MIN, 300}, {INT_MAX, 300}};
  for (const auto& c : cases) EXPECT_EQ(SpeedToInterval(c.speed), c.interval) << "speed " << c.speed;
}

// The dialog shows the entry whose interval and size the saver really uses.
TEST(SaverTables, IndexInUseGetsWhatTheStoredIndexGets) {
  const struct {
    std::int32_t stored, shown;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {99, 1}, {-1, 1}, {INT_MIN, 1}, {INT_MAX, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(IndexInUse(c.stored), c.shown) << "index " << c.stored;
    EXPECT_EQ(SpeedToInterval(IndexInUse(c.stored)), SpeedToInterval(c.stored)) << "index " << c.stored;
    // Index 3 would draw on both sides of the comparison, and the script here is empty.
    if (c.stored == 3) continue;  // a draw of its own
    test::TScriptedRandom random;
    EXPECT_EQ(SizeToCubeSize(IndexInUse(c.stored), random), SizeToCubeSize(c.stored, random)) << c.stored;
    EXPECT_EQ(SizeToPreviewCubeSize(IndexInUse(c.stored), random), SizeToPreviewCubeSize(c.stored, random));
  }
}

TEST(SaverTables, FixedSizeIndicesDrawNothing) {
  const struct {
    std::int32_t size;
    int cube;
    int preview;
  } cases[] = {{0, 128, 22}, {1, 68, 14},  {2, 34, 8},        {4, 68, 14},
               {5, 68, 14},  {-1, 68, 14}, {INT_MIN, 68, 14}, {INT_MAX, 68, 14}};
  for (const auto& c : cases) {
    test::TScriptedRandom random;  // empty: any draw fails
    EXPECT_EQ(SizeToCubeSize(c.size, random), c.cube) << "size " << c.size;
    EXPECT_EQ(SizeToPreviewCubeSize(c.size, random), c.preview) << "size " << c.size;
    // Ranges records the bound of each draw, so an empty list shows that neither lookup touched
    // the random source.
    EXPECT_TRUE(random.Ranges.empty()) << "size " << c.size;
  }
}

TEST(SaverTables, AllOfTheAboveDrawsOnceFromThree) {
  const int cubes[] = {128, 68, 34};
  const int previews[] = {22, 14, 8};
  for (std::uint32_t draw = 0; draw < 3; ++draw) {
    test::TScriptedRandom random;
    // One value for each of the two lookups below; with draw 2 they give 34 and 8.
    random.Then({draw, draw});
    EXPECT_EQ(SizeToCubeSize(3, random), cubes[draw]);
    EXPECT_EQ(SizeToPreviewCubeSize(3, random), previews[draw]);
    // Exactly two entries, both 3: each lookup asks once, for a value below 3.
    EXPECT_EQ(random.Ranges, (std::vector<std::uint32_t>{3, 3}));
  }
}

}  // namespace
}  // namespace tessellon
