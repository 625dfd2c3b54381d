#include "CubePainter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "PainterTestSupport.h"

namespace tessellon {
namespace {

using test::ImageHash;
using test::SameImage;
using test::TCountingPresenter;
using test::TRecordingPresenter;
using test::TRecordingRandom;
using test::TScriptedRandom;
using Ranges = std::vector<std::uint32_t>;

constexpr TColorRef Desktop = MakeColorRef(0x30, 0x40, 0x50);
constexpr std::int32_t RegularSize = 1;
constexpr std::int32_t SmallSize = 2;  // C = 34
constexpr std::int32_t AllSizes = 3;

// A distinct colour per number, so that every fill can be told apart.
constexpr TColorRef Shade(std::size_t n) {
  return MakeColorRef(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n + 1), 7);
}

// The 300 x 200 picture at C = 68, with `Expected` built from the rectangles
// listed for it, fill by fill.
class CubePainterWorkedExample : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TPixelBuffer* image : {&Buffer, &Expected}) {
      image->Allocate(300, 200);
      image->FillRect({0, 0, 300, 200}, Desktop);
    }
    Painter.FCubeSize = 68;
  }

  void Step(TRandomSource& random) { Painter.DrawStep(Buffer, RegularSize, random, Presenter); }

  void Paint(const TRect& rect, TColorRef color) { Expected.FillRect(rect, color); }
  template <std::size_t N>
  void Paint(const std::array<TRect, N>& rects, TColorRef color) {
    for (const TRect& rect : rects) Expected.FillRect(rect, color);
  }

  TPixelBuffer Buffer;
  TPixelBuffer Expected;
  TCubePainter Painter;
  TScriptedRandom Random;
  TRecordingPresenter Presenter;
};

// clang-format off
constexpr std::array<TRect, 8> FirstCycleLines = {{
    {0, 0, 300, 5},   {0, 68, 300, 73},   {0, 136, 300, 141},                                        // horizontal
    {0, 0, 5, 200},   {68, 0, 73, 200},   {136, 0, 141, 200}, {204, 0, 209, 200}, {272, 0, 277, 200}  // vertical
}};
// clang-format on

// clang-format off
constexpr std::array<TRect, 9> SecondCycleLines = {{
    {0, -34, 300, -29}, {0, 34, 300, 39},   {0, 102, 300, 107},  {0, 170, 300, 175},  // horizontal
    {-34, 0, -29, 200}, {34, 0, 39, 200},   {102, 0, 107, 200},  {170, 0, 175, 200},  // vertical
    {238, 0, 243, 200}}};
// clang-format on

struct TCellStep {
  std::uint32_t row;
  TRect cell;
  int columnAfter;
  int passesAfter;
};

TEST_F(CubePainterWorkedExample, FirstCyclePaintsGridAndOneCellPerStep) {
  const TColorRef line = Shade(10);
  const TCellStep pass[] = {
      {0, {4, 4, 68, 68}, 68, 0},       {1, {72, 72, 136, 136}, 136, 0}, {2, {140, 140, 204, 204}, 204, 0},
      {1, {208, 72, 272, 136}, 272, 0}, {2, {276, 140, 340, 204}, 0, 1},
  };
  Random.Color(line);
  for (std::size_t k = 0; k < std::size(pass); ++k) Random.Then({pass[k].row}).Color(Shade(20 + k));

  Paint(FirstCycleLines, line);
  for (std::size_t k = 0; k < std::size(pass); ++k) {
    SCOPED_TRACE(k);
    Step(Random);
    Paint(pass[k].cell, Shade(20 + k));
    EXPECT_TRUE(SameImage(Buffer, Expected));
    ASSERT_EQ(Presenter.Shown.size(), k + 1);
    EXPECT_EQ(Presenter.Shown.back(), ImageHash(Expected));
    EXPECT_EQ(Painter.FColumn, pass[k].columnAfter);
    EXPECT_EQ(Painter.FPassCount, pass[k].passesAfter);
  }
  EXPECT_EQ(Random.Ranges, (Ranges{255, 255, 255, 3, 255, 255, 255, 3, 255, 255, 255, 3,
                                   255, 255, 255, 3, 255, 255, 255, 3, 255, 255, 255}));
  EXPECT_EQ(Painter.FColor, line);
  EXPECT_EQ(Painter.FOffset, 0);

  // The next pass redraws the lines over the cells in the same colour.
  TScriptedRandom next;
  next.Then({1}).Color(Shade(40));
  Step(next);
  Paint(FirstCycleLines, line);
  Paint(TRect{4, 72, 68, 136}, Shade(40));
  EXPECT_TRUE(SameImage(Buffer, Expected));
  EXPECT_EQ(next.Ranges, (Ranges{3, 255, 255, 255}));
}

TEST_F(CubePainterWorkedExample, FirstClearStartsThe102ndPassAndShiftsTheGrid) {
  // 101 passes of 5 cells on the real generator: a new line colour at passes
  // 0, 4, ..., 100, and no clear.
  TRecordingRandom real(99);
  TCountingPresenter counter;
  for (int step = 0; step < 101 * 5; ++step) {
    const std::size_t before = real.Ranges.size();
    Painter.DrawStep(Buffer, RegularSize, real, counter);
    const bool newLineColor = step % 5 == 0 && (step / 5) % 4 == 0;
    ASSERT_EQ(real.Ranges.size() - before, newLineColor ? 7u : 4u) << "step " << step;
  }
  ASSERT_EQ(counter.Count, 101 * 5);
  ASSERT_EQ(Painter.FPassCount, 101);
  ASSERT_EQ(Painter.FColumn, 0);
  EXPECT_EQ(Painter.FOffset, 0);

  const TColorRef flood = Shade(50);
  const TColorRef line = Shade(60);
  const TCellStep pass[] = {
      {3, {-30, 174, 34, 238}, 68, 0},   {0, {38, -30, 102, 34}, 136, 0}, {1, {106, 38, 170, 102}, 204, 0},
      {2, {174, 106, 238, 170}, 272, 0}, {3, {242, 174, 306, 238}, 0, 1},
  };
  Random.Color(flood).Color(line);
  for (std::size_t k = 0; k < std::size(pass); ++k) Random.Then({pass[k].row}).Color(Shade(70 + k));

  Paint(TRect{0, 0, 300, 200}, flood);
  Paint(SecondCycleLines, line);
  for (std::size_t k = 0; k < std::size(pass); ++k) {
    SCOPED_TRACE(k);
    Step(Random);
    Paint(pass[k].cell, Shade(70 + k));
    EXPECT_TRUE(SameImage(Buffer, Expected));
    EXPECT_EQ(Presenter.Shown.back(), ImageHash(Expected));
    EXPECT_EQ(Painter.FColumn, pass[k].columnAfter);
    EXPECT_EQ(Painter.FPassCount, pass[k].passesAfter);
    if (k == 0) {
      EXPECT_EQ(Painter.FOffset, -34);
      EXPECT_EQ(Random.Ranges, (Ranges{255, 255, 255, 255, 255, 255, 4, 255, 255, 255}));
    }
  }
  EXPECT_EQ(Painter.FColor, line);
  EXPECT_TRUE(Random.Finished());
}

TEST(CubePainter, ClearsAlternateTheOriginAndOnlyThemChangeTheCubeSize) {
  for (const std::int32_t size : {RegularSize, AllSizes}) {
    SCOPED_TRACE(size);
    TPixelBuffer buffer;
    buffer.Allocate(300, 200);
    TCubePainter painter;
    painter.FCubeSize = 68;
    TProgramRandom random;
    random.Randomize(5);
    TCountingPresenter presenter;
    std::array<int, 129> sizesSeen{};
    int clears = 0;
    // Bounded, so that a painter that stops advancing fails instead of hanging.
    for (int step = 0; clears < 10 && step < 200000; ++step) {
      const bool clearDue = painter.FColumn == 0 && painter.FPassCount > 100;
      const int cubeBefore = painter.FCubeSize;
      painter.DrawStep(buffer, size, random, presenter);
      if (!clearDue) {
        ASSERT_EQ(painter.FCubeSize, cubeBefore);
        continue;
      }
      ++clears;
      const int cube = painter.FCubeSize;
      ASSERT_TRUE(cube == 128 || cube == 68 || cube == 34) << cube;
      if (size != AllSizes) {
        ASSERT_EQ(cube, 68);
      }
      ++sizesSeen[static_cast<std::size_t>(cube)];
      ASSERT_EQ(painter.FOffset, clears % 2 == 1 ? -(cube / 2) : 0) << "clear " << clears;
    }
    ASSERT_EQ(clears, 10);
    if (size == AllSizes) {
      EXPECT_TRUE(sizesSeen[128] > 0 && sizesSeen[68] > 0 && sizesSeen[34] > 0);
    }
  }
}

// Records which presents showed the whole buffer (the clears).
class TWholePresenter final : public TPresenter {
 public:
  void Present(const TPixelBuffer&, const TChangedArea& changed) override {
    if (changed.Whole()) Wholes.push_back(Count);
    ++Count;
  }
  std::vector<int> Wholes;
  int Count = 0;
};

// 257 x 131 at C = 34. Origin 0: columns 0, 34, ..., 238 are 8 cells a pass
// (272 > 257 ends it); origin -17: columns up to 272 (< 274) are 9. So the
// clears come after 101 x 8 = 808, then 101 x 9 = 909, then 808 steps, and the
// first one puts the lines at -17 + 34 k.
TEST(CubePainter, ClearsComeAfter101PassesOfTheWorkedLength) {
  TPixelBuffer buffer;
  buffer.Allocate(257, 131);
  buffer.FillRect({0, 0, 257, 131}, Desktop);
  TCubePainter painter;
  painter.FCubeSize = 34;
  TProgramRandom random;
  random.Randomize(8);
  TWholePresenter presenter;
  while (presenter.Count < 2526) {
    painter.DrawStep(buffer, SmallSize, random, presenter);
    if (presenter.Wholes.size() == 1 && presenter.Wholes[0] == presenter.Count - 1) {
      // Just after the first clear: lines 5 pixels thick at 17 and 51, flood between.
      const std::uint32_t line = buffer.Pixel(100, 17);
      const std::uint32_t flood = buffer.Pixel(100, 16);
      EXPECT_NE(line, flood);
      for (const int y : {18, 19, 20, 21, 51, 55}) EXPECT_EQ(buffer.Pixel(100, y), line) << y;
      for (const int y : {22, 40, 50, 56}) EXPECT_EQ(buffer.Pixel(100, y), flood) << y;
      for (const int x : {17, 21, 51, 255}) EXPECT_EQ(buffer.Pixel(x, 100), line) << x;
      EXPECT_EQ(buffer.Pixel(22, 100), flood);
    }
  }
  EXPECT_EQ(presenter.Wholes, (std::vector<int>{808, 1717, 2525}));
}

TEST(CubePainter, ClearDrawsTheNewCubeSizeBetweenFloodAndLineColour) {
  TPixelBuffer buffer;
  buffer.Allocate(300, 200);
  TCubePainter painter;
  painter.FCubeSize = 68;
  painter.FOffset = -34;  // the second clear puts the origin back at the corner
  painter.FPassCount = 101;
  TScriptedRandom random;
  random.Color(Shade(1)).Then({2}).Color(Shade(2)).Then({5}).Color(Shade(3));
  TRecordingPresenter presenter;
  painter.DrawStep(buffer, AllSizes, random, presenter);
  EXPECT_EQ(painter.FCubeSize, 34);
  EXPECT_EQ(painter.FOffset, 0);
  EXPECT_EQ(painter.FColumn, 34);
  // Row range (200 - 0) div 34 + 1 = 6 from the new size; the cell of row 5 is (4, 174, 34, 204).
  EXPECT_EQ(random.Ranges, (Ranges{255, 255, 255, 3, 255, 255, 255, 6, 255, 255, 255}));
  EXPECT_EQ(buffer.Pixel(4, 174), ColorToPixel(Shade(3)));
  EXPECT_EQ(buffer.Pixel(33, 199), ColorToPixel(Shade(3)));
  EXPECT_EQ(buffer.Pixel(34, 199), ColorToPixel(Shade(2)));  // next vertical line
}

std::int64_t Area(const TChangedArea& changed) {
  std::int64_t area = 0;
  for (const TRect& r : changed.Rects()) area += static_cast<std::int64_t>(r.Right - r.Left) * (r.Bottom - r.Top);
  return area;
}

// A pass start that keeps the line colour mends only where the last pass's
// cells covered the lines; the buffer must be pixel for pixel the one that
// redrawing every line gives. The twin forgets its lines before each step and
// so always redraws them; both draw the same random sequence.
TEST(CubePainter, MendingTheLinesGivesThePixelsOfRedrawingThem) {
  const struct {
    int width, height;
    std::int32_t sizeIndex;
    std::uint32_t seed;
  } cases[] = {
      {300, 200, AllSizes, 21},  // a random cube size at each clear, the half-cube offset every other cycle
      {257, 131, 2, 22},         // C = 34, not a multiple: the last row and column are cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " size index " << c.sizeIndex);
    TPixelBuffer mended, redrawn;
    for (TPixelBuffer* b : {&mended, &redrawn}) {
      b->Allocate(c.width, c.height);
      b->FillRect({0, 0, c.width, c.height}, Desktop);
    }
    TCubePainter painter, twin;
    painter.FCubeSize = twin.FCubeSize = c.sizeIndex == AllSizes ? 128 : 34;
    TProgramRandom random, twinRandom;
    random.Randomize(c.seed);
    twinRandom.Randomize(c.seed);
    TCountingPresenter presenter;
    int clears = 0, mendings = 0;
    // Two whole cycles; bounded against a painter that stops advancing.
    for (int step = 0; clears < 3 && step < 100000; ++step) {
      const bool passStart = painter.FColumn == 0;
      const bool clear = passStart && painter.FPassCount > 100;
      clears += clear ? 1 : 0;
      const bool sameColour = passStart && !clear && painter.FPassCount % 4 != 0;
      const int columns = (c.width - painter.FOffset) / painter.FCubeSize + 1;
      painter.DrawStep(mended, c.sizeIndex, random, presenter);
      twin.FLines.Forget();
      twin.DrawStep(redrawn, c.sizeIndex, twinRandom, presenter);
      ASSERT_TRUE(SameImage(mended, redrawn)) << "step " << step;
      if (sameColour) {
        // Two strips for each of the last pass's cells, and the new cell.
        ++mendings;
        ASSERT_LE(painter.FChanged.Rects().size(), 2u * static_cast<std::size_t>(columns) + 1) << "step " << step;
        ASSERT_LT(Area(painter.FChanged), Area(twin.FChanged)) << "step " << step;
      }
    }
    EXPECT_EQ(clears, 3);
    EXPECT_GT(mendings, 100);
  }
}

// A 9000-pixel-wide buffer (monitors side by side) at C = 34: (9000 - 0) div 34 + 1 =
// 265 cells a pass, more than the 255 whose strips one changed area can take.
// Such a pass start must draw every line again, never mend only the cells it
// kept.
TEST(CubePainter, APassWithMoreCellsThanTheCoverHoldsGivesThePixelsOfRedrawingTheLines) {
  constexpr int Width = 9000, Height = 70;
  TPixelBuffer drawn, redrawn;
  for (TPixelBuffer* b : {&drawn, &redrawn}) {
    b->Allocate(Width, Height);
    b->FillRect({0, 0, Width, Height}, Desktop);
  }
  TCubePainter painter, twin;
  painter.FCubeSize = twin.FCubeSize = 34;
  TProgramRandom random, twinRandom;
  random.Randomize(23);
  twinRandom.Randomize(23);
  TCountingPresenter presenter;
  const std::size_t bytes = static_cast<std::size_t>(Width) * Height * sizeof(std::uint32_t);
  // Five passes: the starts of passes 1 to 3 keep the line colour.
  for (int step = 0; painter.FPassCount < 5; ++step) {
    ASSERT_LT(step, 5 * 265) << "a pass is not 265 cells";
    painter.DrawStep(drawn, SmallSize, random, presenter);
    twin.FLines.Forget();
    twin.DrawStep(redrawn, SmallSize, twinRandom, presenter);
    if (std::memcmp(drawn.Pixels(), redrawn.Pixels(), bytes) != 0) {
      ASSERT_TRUE(SameImage(drawn, redrawn)) << "step " << step;
    }
  }
  EXPECT_EQ(painter.FColumn, 0);
  EXPECT_EQ(presenter.Count, 2 * 5 * 265);
}

TEST(CubePainter, LastRowAndColumnBeyondTheEdgeChangeNothingButArePresented) {
  // 272 x 136 at C = 68: row 2 starts at y 140 and column 272 (= W - O) at x 276.
  TPixelBuffer buffer;
  buffer.Allocate(272, 136);
  TCubePainter painter;
  painter.FCubeSize = 68;
  TScriptedRandom random;
  random.Color(Shade(1)).Then({0}).Color(Shade(2));  // pass start, column 0
  random.Then({2}).Color(Shade(3));                  // column 68, row 2: below the buffer
  random.Then({1}).Color(Shade(4)).Then({0}).Color(Shade(5));
  random.Then({1}).Color(Shade(6));  // column 272: right of the buffer
  TRecordingPresenter presenter;

  auto step = [&] { painter.DrawStep(buffer, RegularSize, random, presenter); };
  step();
  const std::uint64_t afterFirst = ImageHash(buffer);
  step();
  EXPECT_EQ(ImageHash(buffer), afterFirst);
  step();
  step();
  EXPECT_EQ(painter.FColumn, 272);
  const std::uint64_t beforeLast = ImageHash(buffer);
  step();
  EXPECT_EQ(ImageHash(buffer), beforeLast);
  EXPECT_EQ(painter.FColumn, 0);
  EXPECT_EQ(painter.FPassCount, 1);
  EXPECT_EQ(presenter.Shown.size(), 5u);
  EXPECT_TRUE(random.Finished());
}

TEST(CubePainter, StepEnteredDuringAStepDoesNothing) {
  TPixelBuffer buffer;
  buffer.Allocate(40, 30);
  buffer.FillRect({0, 0, 40, 30}, Desktop);
  const std::uint64_t before = ImageHash(buffer);
  TCubePainter painter;
  painter.FColumn = 0;
  painter.FCubeSize = 34;
  painter.FColor = Shade(9);
  painter.FOffset = -17;
  painter.FPassCount = 101;
  painter.FDrawing = true;
  TScriptedRandom random;  // empty: any draw fails
  TRecordingPresenter presenter;

  painter.DrawStep(buffer, AllSizes, random, presenter);

  EXPECT_TRUE(random.Ranges.empty());
  EXPECT_TRUE(presenter.Shown.empty());
  EXPECT_EQ(ImageHash(buffer), before);
  EXPECT_EQ(painter.FColumn, 0);
  EXPECT_EQ(painter.FCubeSize, 34);
  EXPECT_EQ(painter.FColor, Shade(9));
  EXPECT_EQ(painter.FOffset, -17);
  EXPECT_EQ(painter.FPassCount, 101);
  EXPECT_TRUE(painter.FDrawing);
}

// Fails on the n-th draw (counted from 1), as a failing platform call would.
class TFailingRandom final : public TRandomSource {
 public:
  explicit TFailingRandom(int failAt) : FLeft(failAt) {}
  std::uint32_t Random(std::uint32_t range) override {
    if (--FLeft == 0) throw std::runtime_error("drawing failed");
    return range / 2;
  }

 private:
  int FLeft;
};

class TFailingPresenter final : public TPresenter {
 public:
  void Present(const TPixelBuffer&, const TChangedArea&) override { throw std::runtime_error("copy failed"); }
};

TEST(CubePainter, AnExceptionEndsTheStepAndTheNextStepRuns) {
  TPixelBuffer buffer;
  buffer.Allocate(100, 80);
  TRecordingPresenter recorder;
  TFailingPresenter failingPresenter;
  TProgramRandom good;
  const struct {
    int failAtDraw;  // 0: the presenter fails instead
  } cases[] = {{1}, {4}, {7}, {0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAtDraw);
    TCubePainter painter;
    painter.FCubeSize = 34;
    TFailingRandom failing(c.failAtDraw);
    TRandomSource& random = c.failAtDraw > 0 ? static_cast<TRandomSource&>(failing) : good;
    TPresenter& presenter = c.failAtDraw > 0 ? static_cast<TPresenter&>(recorder) : failingPresenter;
    EXPECT_THROW(painter.DrawStep(buffer, RegularSize, random, presenter), std::runtime_error);
    EXPECT_FALSE(painter.FDrawing);
    const std::size_t shown = recorder.Shown.size();
    painter.DrawStep(buffer, RegularSize, good, recorder);
    EXPECT_EQ(recorder.Shown.size(), shown + 1);
    EXPECT_FALSE(painter.FDrawing);
  }
}

}  // namespace
}  // namespace tessellon
