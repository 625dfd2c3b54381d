#include "InputRules.h"

#include <gtest/gtest.h>

#include <climits>

namespace tessellon {
namespace {

TEST(InputRules, PointerMoveEndsOnlyAtThreePixelsOnBothAxes) {
  const struct {
    int dx, dy;
    bool ends;
  } cases[] = {
      {0, 0, false}, {2, 2, false},  {3, 2, false}, {2, 3, false}, {100, 0, false}, {0, -100, false},
      {3, 3, true},  {-3, -3, true}, {3, -3, true}, {-3, 3, true}, {4, 50, true},   {-2, 3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PointerMoveEnds(10, 20, 10 + c.dx, 20 + c.dy), c.ends) << "moved " << c.dx << ", " << c.dy;
  }
  // References on or beyond the screen's edges (negative on a left head).
  EXPECT_TRUE(PointerMoveEnds(-1920, -5, -1917, -2));
  EXPECT_FALSE(PointerMoveEnds(-1920, -5, -1918, 10));
}

}  // namespace
}  // namespace tessellon
