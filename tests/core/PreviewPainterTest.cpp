/*
 * Drives RunPreviewLoop with a host whose visibility runs out after a set number of questions. An
 * iteration draws line colours if a pass begins, then a row and a cell colour, paints, and moves
 * one column on. The host is asked for visibility before the painting and again before the copy
 * and pause, so the number of answers decides where the loop stops.
 */
#include "PreviewPainter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "PainterTestSupport.h"

namespace tessellon {
namespace {

using test::ImageHash;
using test::Repeat;
using test::SameImage;
using test::TRecordingRandom;
using test::TScriptedHost;
using test::TScriptedRandom;
using Ranges = std::vector<std::uint32_t>;

constexpr TColorRef Desktop = MakeColorRef(0x30, 0x40, 0x50);

// Different small n give different colours, so a cell painted from the wrong draw shows up.
// Components must stay below 255, the range of a colour draw: Shade(10) is red 10, green 9, blue
// 12, scripted as 12, 9, 10.
constexpr TColorRef Shade(std::size_t n) {
  return MakeColorRef(static_cast<std::uint8_t>(n), 9, static_cast<std::uint8_t>(n + 2));
}

class PreviewPainter : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TPixelBuffer* image : {&Buffer, &Expected}) {
      image->Allocate(152, 112);
      image->FillRect({0, 0, 152, 112}, Desktop);
    }
    Painter.FCubeSize = 14;
  }

  TPixelBuffer Buffer;
  TPixelBuffer Expected;
  TCubePainter Painter;
  TScriptedRandom Random;
};

// The grid for a 152 x 112 image at cube size 14: two-pixel strips every 14 pixels. The strip at y
// = 112 lies wholly outside and is clipped away.
constexpr std::array<TRect, 20> Lines = {{
    {0, 0, 152, 2},   {0, 14, 152, 16}, {0, 28, 152, 30},  {0, 42, 152, 44},   {0, 56, 152, 58},  // horizontal
    {0, 70, 152, 72}, {0, 84, 152, 86}, {0, 98, 152, 100}, {0, 112, 152, 114}, {0, 0, 2, 112},     {14, 0, 16, 112},
    {28, 0, 30, 112}, {42, 0, 44, 112}, {56, 0, 58, 112},  // vertical
    {70, 0, 72, 112}, {84, 0, 86, 112}, {98, 0, 100, 112}, {112, 0, 114, 112}, {126, 0, 128, 112}, {140, 0, 142, 112},
}};

TEST_F(PreviewPainter, WorkedExamplePaintsElevenCellsAPassEachWithItsCopyAndPause) {
  struct Cell {
    std::uint32_t row;
    TRect rect;
  };
  // Columns run from 0 to 140 in steps of 14; the next, 154, exceeds the width of 152 and starts a
  // new pass. Cells begin one pixel after their column and row, so column 140 with row 3 starts at
  // (141, 43) and is cut off at the right edge.
  const Cell cells[] = {
      {0, {1, 1, 14, 14}},    {1, {15, 15, 28, 28}},   {2, {29, 29, 42, 42}},
      {3, {43, 43, 56, 56}},  {4, {57, 57, 70, 70}},   {5, {71, 71, 84, 84}},
      {6, {85, 85, 98, 98}},  {7, {99, 99, 112, 112}}, {8, {113, 113, 126, 126}},  // below the buffer
      {0, {127, 1, 140, 14}}, {3, {141, 43, 154, 56}}, {5, {1, 71, 14, 84}},       // the next pass
  };
  const TColorRef firstLines = Shade(10);
  const TColorRef secondLines = Shade(11);
  Random.Color(firstLines);
  for (std::size_t k = 0; k < std::size(cells); ++k) {
    if (k == 11) Random.Color(secondLines);
    Random.Then({cells[k].row}).Color(Shade(20 + k));
  }

  std::vector<std::uint64_t> expectedCopies;
  for (std::size_t k = 0; k < std::size(cells); ++k) {
    // Lines must go first, because a cell covers the second pixel of the strips at its left and
    // top. A new pass draws over the earlier cells without clearing them.
    if (k == 0 || k == 11)
      for (const TRect& line : Lines) Expected.FillRect(line, k == 0 ? firstLines : secondLines);
    Expected.FillRect(cells[k].rect, Shade(20 + k));
    expectedCopies.push_back(ImageHash(Expected));
  }

  // A full iteration uses up two visibility answers; the 25th question is answered no and ends the
  // loop.
  TScriptedHost host(2 * 12);
  RunPreviewLoop(Painter, Buffer, host, Random);

  EXPECT_EQ(host.Events, Repeat("vvCP", 12) + "v");
  EXPECT_EQ(host.Copied, expectedCopies);
  EXPECT_EQ(host.Copied[8], host.Copied[7]);  // row 8 changed nothing visible
  EXPECT_TRUE(SameImage(Buffer, Expected));
  EXPECT_EQ(Painter.FColumn, 14);
  EXPECT_EQ(Painter.FColor, secondLines);
  // Rows are drawn from 112 / 14 + 1 = 9 values, the last of which lies below the image.
  Ranges ranges{255, 255, 255};
  for (int k = 0; k < 12; ++k) {
    if (k == 11) ranges.insert(ranges.end(), {255, 255, 255});
    ranges.insert(ranges.end(), {9, 255, 255, 255});
  }
  EXPECT_EQ(Random.Ranges, ranges);
}

TEST_F(PreviewPainter, HostHiddenAfterTheCellGetsNoCopyAndNoPause) {
  Random.Color(Shade(1)).Then({2}).Color(Shade(2));
  TScriptedHost host(1);
  RunPreviewLoop(Painter, Buffer, host, Random);
  EXPECT_EQ(host.Events, "vv");
  EXPECT_EQ(Buffer.Pixel(1, 29), ColorToPixel(Shade(2)));
  EXPECT_EQ(Painter.FColumn, 14);
  EXPECT_TRUE(Random.Finished());
}

TEST_F(PreviewPainter, HostHiddenFromTheStartPaintsNothing) {
  TScriptedHost host(0);
  RunPreviewLoop(Painter, Buffer, host, Random);  // empty script: any draw fails
  EXPECT_EQ(host.Events, "v");
  EXPECT_TRUE(SameImage(Buffer, Expected));
}

TEST(PreviewPainterEdges, ColumnAndRowAtTheEdgeAreStillSteppedButInvisible) {
  // 28 x 28 at C = 14: column 28 (= W) and row 2 start at 29, outside.
  TPixelBuffer buffer;
  buffer.Allocate(28, 28);
  TCubePainter painter;
  painter.FCubeSize = 14;
  TScriptedRandom random;
  random.Color(Shade(1)).Then({0}).Color(Shade(2));
  random.Then({2}).Color(Shade(3));
  // Column 28 equals the width and is still visited; only the next step, to 42, exceeds it and
  // wraps to 0.
  random.Then({1}).Color(Shade(4));
  random.Color(Shade(5)).Then({1}).Color(Shade(6));  // the next pass
  TScriptedHost host(2 * 4);
  RunPreviewLoop(painter, buffer, host, random);
  EXPECT_EQ(host.Events, Repeat("vvCP", 4) + "v");
  ASSERT_EQ(host.Copied.size(), 4u);
  EXPECT_EQ(host.Copied[1], host.Copied[0]);  // row 2
  EXPECT_EQ(host.Copied[2], host.Copied[1]);  // column 28
  EXPECT_EQ(painter.FColumn, 14);
  EXPECT_TRUE(random.Finished());
}

TEST(PreviewPainterEdges, ZeroSizeHostMakesEveryIterationAWholePassAndStillEnds) {
  TPixelBuffer buffer;
  buffer.Allocate(0, 0);
  TCubePainter painter;
  painter.FCubeSize = 22;
  TRecordingRandom random(3);
  TScriptedHost host(2 * 5);
  RunPreviewLoop(painter, buffer, host, random);
  EXPECT_EQ(host.Events, Repeat("vvCP", 5) + "v");
  EXPECT_EQ(painter.FColumn, 0);
  Ranges ranges;
  // Stepping from column 0 to 22 passes the width of 0 at once, so line colours are drawn anew
  // each time. The row range is 0 / 22 + 1 = 1, not 0.
  for (int k = 0; k < 5; ++k) ranges.insert(ranges.end(), {255, 255, 255, 1, 255, 255, 255});
  EXPECT_EQ(random.Ranges, ranges);
}

}  // namespace
}  // namespace tessellon
