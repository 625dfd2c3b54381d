#include "ChangedArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "CubePainter.h"
#include "PixelBuffer.h"
#include "Random.h"

namespace tessellon {
namespace {

std::vector<TRect> RectsOf(const TChangedArea& area) { return {area.Rects().begin(), area.Rects().end()}; }

TEST(ChangedArea, ClipsEveryRectangleToTheBuffer) {
  const struct {
    TRect added;
    std::vector<TRect> kept;
  } cases[] = {
      {{10, 20, 30, 40}, {{10, 20, 30, 40}}},                      // inside
      {{-30, -30, 34, 34}, {{0, 0, 34, 34}}},                      // half-cube offset: top left cell
      {{-34, 0, -29, 200}, {}},                                    // a grid line wholly left of the buffer
      {{0, -34, 300, -29}, {}},                                    // ... wholly above it
      {{276, 140, 340, 204}, {{276, 140, 300, 200}}},              // last column and row, partly outside
      {{300, 0, 305, 200}, {}},                                    // starts on the right edge
      {{0, 200, 300, 205}, {}},                                    // starts on the bottom edge
      {{40, 40, 40, 60}, {}},                                      // zero width
      {{40, 60, 50, 40}, {}},                                      // upside down
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {{0, 0, 300, 200}}},  // extreme edges, no overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.added.Left << "," << c.added.Top << "," << c.added.Right << ","
                                      << c.added.Bottom);
    TChangedArea area;
    area.Reset(300, 200);
    area.Add(c.added);
    EXPECT_EQ(RectsOf(area), c.kept);
    EXPECT_EQ(area.Empty(), c.kept.empty());
    EXPECT_FALSE(area.Whole());
  }
}

TEST(ChangedArea, FallsBackToTheWholeBufferWhenFullAndResetsToNothing) {
  TChangedArea area;
  area.Reset(300, 200);
  for (std::size_t i = 0; i < TChangedArea::Capacity; ++i) area.Add({0, 0, 1, 1});
  EXPECT_FALSE(area.Whole());
  EXPECT_EQ(area.Rects().size(), TChangedArea::Capacity);

  area.Add({5, 5, 6, 6});  // one more than it holds
  EXPECT_TRUE(area.Whole());
  EXPECT_EQ(RectsOf(area), (std::vector<TRect>{{0, 0, 300, 200}}));
  area.Add({7, 7, 8, 8});  // nothing adds to the whole
  EXPECT_EQ(RectsOf(area), (std::vector<TRect>{{0, 0, 300, 200}}));

  area.Reset(40, 30);
  EXPECT_TRUE(area.Empty());
  EXPECT_FALSE(area.Whole());
  area.AddWhole();
  EXPECT_EQ(RectsOf(area), (std::vector<TRect>{{0, 0, 40, 30}}));
}

TEST(ChangedArea, AnEmptyBufferHasNothingToPresent) {
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 50}, std::pair{-5, 50}}) {
    TChangedArea area;
    area.Reset(width, height);
    area.Add({0, 0, 10, 10});
    EXPECT_TRUE(area.Empty());
    area.AddWhole();
    EXPECT_TRUE(area.Whole());
    EXPECT_TRUE(area.Empty());
  }
}

// A screen that receives only the presented rectangles: after every present
// it must show exactly the buffer. It also checks that a present is no wider
// than the step needed: the whole buffer only for a clear, the cell alone
// between pass starts.
class TReplayScreen final : public TPresenter {
 public:
  explicit TReplayScreen(const TPixelBuffer& start) {
    FScreen.Allocate(start.Width(), start.Height());
    std::copy_n(start.Pixels(), Pixels(start), FScreen.Pixels());
  }

  void Present(const TPixelBuffer& buffer, const TChangedArea& changed) override {
    ++Presents;
    Wholes += changed.Whole() ? 1 : 0;
    LastArea = 0;
    for (const TRect& r : changed.Rects()) {
      ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= buffer.Width() && r.Bottom <= buffer.Height() &&
                  r.Left < r.Right && r.Top < r.Bottom)
          << "rectangle " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << " outside the buffer";
      for (int y = r.Top; y < r.Bottom; ++y) {
        const auto offset =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(buffer.Width()) + static_cast<std::size_t>(r.Left);
        std::copy_n(buffer.Pixels() + offset, r.Right - r.Left, FScreen.Pixels() + offset);
      }
      LastArea += static_cast<std::int64_t>(r.Right - r.Left) * (r.Bottom - r.Top);
    }
    Same = std::equal(buffer.Pixels(), buffer.Pixels() + Pixels(buffer), FScreen.Pixels());
  }

  int Presents = 0;
  int Wholes = 0;
  std::int64_t LastArea = 0;
  bool Same = true;

 private:
  static std::size_t Pixels(const TPixelBuffer& b) {
    return static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.Height());
  }
  TPixelBuffer FScreen;
};

TEST(ChangedArea, PresentingOnlyTheChangedRectanglesShowsTheBufferOverTwoCycles) {
  const struct {
    int width, height;
    std::int32_t sizeIndex;
    std::uint32_t seed;
  } cases[] = {
      {300, 200, 3, 11},  // a random cube size at each clear
      {257, 131, 2, 12},  // C = 34, not a multiple: the last row and column are cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " size index " << c.sizeIndex);
    TPixelBuffer buffer;
    buffer.Allocate(c.width, c.height);
    for (int y = 0; y < c.height; ++y)  // a desktop on which no two neighbours agree
      for (int x = 0; x < c.width; ++x)
        buffer.FillRect({x, y, x + 1, y + 1},
                        MakeColorRef(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                                     static_cast<std::uint8_t>(x ^ y)));
    TReplayScreen screen(buffer);
    TCubePainter painter;
    TProgramRandom random;
    random.Randomize(c.seed);
    painter.FCubeSize = c.sizeIndex == 3 ? 128 : 34;

    int clears = 0;
    bool halfCubeSeen = false;
    // Two whole cycles: up to the start of the third. Bounded against a
    // painter that stops advancing.
    for (int step = 0; clears < 3 && step < 100000; ++step) {
      const bool passStart = painter.FColumn == 0;
      const bool clear = passStart && painter.FPassCount > 100;
      const int cellArea = (painter.FCubeSize - 4) * (painter.FCubeSize - 4);
      const int presentsBefore = screen.Presents;
      painter.DrawStep(buffer, c.sizeIndex, random, screen);
      ASSERT_EQ(screen.Presents, presentsBefore + 1);
      ASSERT_TRUE(screen.Same) << "step " << step << ": the screen no longer shows the buffer";
      if (clear) ++clears;
      ASSERT_EQ(painter.FChanged.Whole(), clear) << "step " << step;
      if (!passStart) {
        ASSERT_LE(screen.LastArea, cellArea) << "step " << step;
      }
      halfCubeSeen = halfCubeSeen || painter.FOffset != 0;

      if (step % 97 == 0) {  // the guard turns a nested call away: nothing presented
        painter.FDrawing = true;
        painter.DrawStep(buffer, c.sizeIndex, random, screen);
        painter.FDrawing = false;
        ASSERT_EQ(screen.Presents, presentsBefore + 1);
      }
    }
    EXPECT_EQ(clears, 3);
    EXPECT_EQ(screen.Wholes, 3);
    EXPECT_TRUE(halfCubeSeen);
  }
}

}  // namespace
}  // namespace tessellon
