/*
 * Checks how an output's logical size, mode, transform and scales become a buffer plan, and how a
 * transform alone turns a mode into the size the user sees. Each row of one table pairs an input
 * with the complete plan expected, and a single loop runs the rows through PlanBuffer. ViewSize is
 * also tested by itself, so a failure there points at the turn and not at the choice of scale.
 */
#include <gtest/gtest.h>

#include "OutputGeometry.h"

namespace tessellon::wayland {
namespace {

// A mismatch prints What, because the loop goes on to the next row after a failure.
struct TPlanCase {
  const char* What;
  TOutputScale Output;
  // Wanted keeps the full size even when Buffer falls back: 32768 x 32768 at 4 bytes a pixel is 4
  // GiB, so Buffer shrinks to 1 x 1 and Picture turns false.
  TBufferPlan Expected;
};

// {Logical, Mode, Transform, IntegerScale, Fractional, Viewporter} ->
// {Buffer, BufferScale, Viewport, Picture, Wanted}.
const TPlanCase PlanCases[] = {
    {"1.5 as sway gives it: mode, integer scale 2, a viewporter",
     {{1280, 720}, {1920, 1080}, 0, 2, 0, true},
     {{1920, 1080}, 1, true, true, {1920, 1080}}},
    {"1.25 turned 90: the mode as the user sees it",
     {{864, 1536}, {1920, 1080}, 1, 2, 0, true},
     {{1080, 1920}, 1, true, true, {1080, 1920}}},
    {"flipped and turned 270", {{600, 800}, {800, 600}, 7, 1, 0, true}, {{600, 800}, 1, true, true, {600, 800}}},
    {"1.5 with a fractional scale, as KWin gives it",
     {{2560, 1440}, {3840, 2160}, 0, 2, 180, true},
     {{3840, 2160}, 1, true, true, {3840, 2160}}},
    {"a mode off the surface's shape: the fractional scale, rounded half up",
     {{1281, 701}, {1920, 1080}, 0, 2, 180, true},
     {{1922, 1052}, 1, true, true, {1922, 1052}}},
    {"a mode off the surface's shape and no fractional scale: the integer scale",
     {{1280, 700}, {1920, 1080}, 0, 2, 0, true},
     {{2560, 1400}, 1, true, true, {2560, 1400}}},
    {"no mode yet", {{1280, 720}, {}, 0, 1, 0, true}, {{1280, 720}, 1, true, true, {1280, 720}}},
    {"no viewporter: the integer scale as buffer scale, whatever the mode",
     {{1280, 720}, {1920, 1080}, 0, 2, 180, false},
     {{2560, 1440}, 2, false, true, {2560, 1440}}},
    {"16384 x 16384: one buffer fits a pool",
     {{16384, 16384}, {16384, 16384}, 0, 1, 0, true},
     {{16384, 16384}, 1, true, true, {16384, 16384}}},
    {"too many bytes for a pool: one black pixel stretched over the surface",
     {{16384, 16384}, {32768, 32768}, 0, 2, 0, true},
     {{1, 1}, 1, true, false, {32768, 32768}}},
    {"a side too long for a buffer, though the bytes would fit",
     {{65535, 10}, {131070, 20}, 0, 2, 0, true},
     {{1, 1}, 1, true, false, {131070, 20}}},
    {"too large without a viewporter: black at the logical size",
     {{16384, 16384}, {32768, 32768}, 0, 2, 0, false},
     {{16384, 16384}, 1, false, false, {32768, 32768}}},
    {"too large even at the logical size: nothing can cover it",
     {{40000, 40000}, {40000, 40000}, 0, 1, 0, false},
     {{}, 1, false, false, {40000, 40000}}},
};

// The rounding row works out as 1281 * 180 / 120 = 1921.5, so 1922, and 701 * 180 / 120 = 1051.5,
// so 1052.
TEST(OutputGeometry, BufferPlans) {
  for (const TPlanCase& c : PlanCases) {
    const TBufferPlan plan = PlanBuffer(c.Output);
    EXPECT_EQ(plan.Buffer, c.Expected.Buffer) << c.What;
    EXPECT_EQ(plan.BufferScale, c.Expected.BufferScale) << c.What;
    EXPECT_EQ(plan.Viewport, c.Expected.Viewport) << c.What;
    EXPECT_EQ(plan.Picture, c.Expected.Picture) << c.What;
    EXPECT_EQ(plan.Wanted, c.Expected.Wanted) << c.What;
  }
}

TEST(OutputGeometry, SidewaysTransformsSwapTheMode) {
  for (std::int32_t transform = 0; transform < 8; ++transform) {
    // The odd transforms are the quarter turns, flipped or not; a flip or a half turn keeps width
    // and height.
    const bool sideways = transform == 1 || transform == 3 || transform == 5 || transform == 7;
    EXPECT_EQ(ViewSize({1920, 1080}, transform), (sideways ? TSize{1080, 1920} : TSize{1920, 1080})) << transform;
  }
  EXPECT_EQ(ViewSize({1920, 1080}, 8), (TSize{1920, 1080}));  // unknown: as normal
}

}  // namespace
}  // namespace tessellon::wayland
