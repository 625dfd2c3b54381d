/*
 * Checks how ReadCapture turns the raw bytes of a 3 x 2 screen copy into the pixels of a
 * TPixelBuffer, and when FitsInPlace lets the copy lie in the buffer's own memory. The tests build
 * the bytes with TSample::Image, describe them in a TCaptureLayout (format, size, stride, row
 * order, transform), run ReadCapture and compare the buffer with TSample::Rgb, the source of both
 * the bytes and the expected values.
 */
#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstring>
#include <vector>

#include "CapturedPicture.h"

namespace tessellon::wayland {
namespace {

// A 3 x 2 picture, each pixel's red, green and blue distinct, in a format's
// memory order (little-endian words), with `pad` bytes after each row.
struct TSample {
  static constexpr int Width = 3, Height = 2;
  // The channels do not carry into one another: the largest value, at (2, 1), is 0x102030 +
  // 0x020406 + 0x300000 = 0x422436. A swapped channel, row or column therefore gives a different
  // number.
  static std::uint32_t Rgb(int x, int y) { return 0x102030u + static_cast<std::uint32_t>(x * 0x010203 + y * 0x300000); }

  // With yInverted the top row is stored last: pad 8 makes the stride 20, so pixel (0, 0) starts
  // at byte 20 instead of 0. The padding keeps the 0xEE fill, so a reader that ignores the stride
  // picks up wrong colours.
  static std::vector<std::uint8_t> Image(std::uint32_t format, bool yInverted, int pad) {
    const int stride = Width * 4 + pad;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(stride * Height), 0xEE);
    // The format names run from the high byte of a little-endian word to the low one, so XBGR and
    // ABGR have red first in memory.
    const bool redFirst = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const std::uint32_t rgb = Rgb(x, y);
        const std::uint8_t r = rgb >> 16, g = rgb >> 8, b = rgb;
        std::uint8_t* p = &image[static_cast<std::size_t>((yInverted ? Height - 1 - y : y) * stride + x * 4)];
        p[0] = redFirst ? r : b;
        p[1] = g;
        p[2] = redFirst ? b : r;
        p[3] = 0xAB;  // alpha or padding: never part of the picture
      }
    }
    return image;
  }
};

struct TFormatCase {
  std::uint32_t Format;
  bool YInverted;
};

// Inverted rows are tried with one blue-first and one red-first format, as byte order and row
// order can go wrong together.
const TFormatCase FormatCases[] = {
    {WL_SHM_FORMAT_XRGB8888, false}, {WL_SHM_FORMAT_ARGB8888, false}, {WL_SHM_FORMAT_XBGR8888, false},
    {WL_SHM_FORMAT_ABGR8888, false}, {WL_SHM_FORMAT_XRGB8888, true},  {WL_SHM_FORMAT_ABGR8888, true},
};

// The expected value has a zero top byte, so 0xAB leaking into the pixel value fails the
// comparison as well.
void ExpectSample(const TPixelBuffer& buffer, const char* what) {
  for (int y = 0; y < TSample::Height; ++y)
    for (int x = 0; x < TSample::Width; ++x)
      EXPECT_EQ(buffer.Pixel(x, y), TSample::Rgb(x, y)) << what << " at " << x << "," << y;
}

TEST(CapturedPicture, EveryFormatAndRowOrderFromSeparateMemoryWithPaddedRows) {
  for (const TFormatCase& c : FormatCases) {
    const std::vector<std::uint8_t> image = TSample::Image(c.Format, c.YInverted, 8);
    TPixelBuffer buffer;
    buffer.Allocate(TSample::Width, TSample::Height);
    ReadCapture(image.data(), {c.Format, TSample::Width, TSample::Height, TSample::Width * 4 + 8, c.YInverted}, buffer);
    ExpectSample(buffer, c.YInverted ? "inverted" : "upright");
  }
}

// Source and destination are the same memory here, so with inverted rows a row must not be
// overwritten before it has been read. Pad 0 makes the image exactly 3 * 2 * 4 = 24 bytes.
TEST(CapturedPicture, EveryFormatAndRowOrderInTheBuffersOwnMemory) {
  for (const TFormatCase& c : FormatCases) {
    const std::vector<std::uint8_t> image = TSample::Image(c.Format, c.YInverted, 0);
    TPixelBuffer buffer;
    buffer.Allocate(TSample::Width, TSample::Height);
    std::memcpy(buffer.Pixels(), image.data(), image.size());
    const TCaptureLayout layout{c.Format, TSample::Width, TSample::Height, TSample::Width * 4, c.YInverted};
    ASSERT_TRUE(FitsInPlace(layout, buffer));
    ReadCapture(reinterpret_cast<const std::uint8_t*>(buffer.Pixels()), layout, buffer);
    ExpectSample(buffer, c.YInverted ? "inverted, in place" : "upright, in place");
  }
}

TEST(CapturedPicture, ACopyOfAnotherSizeIsClippedAndLeavesTheRestAlone) {
  const std::vector<std::uint8_t> image = TSample::Image(WL_SHM_FORMAT_XRGB8888, true, 0);
  TPixelBuffer buffer;
  buffer.Allocate(2, 3);  // narrower and taller than the copy
  // The fill marks what ReadCapture must not touch: column 2 of the copy is dropped, and row 2 of
  // the buffer, which the copy lacks, keeps this colour.
  buffer.FillRect({0, 0, 2, 3}, 0x123456);
  const TCaptureLayout layout{WL_SHM_FORMAT_XRGB8888, TSample::Width, TSample::Height, TSample::Width * 4, true};
  EXPECT_FALSE(FitsInPlace(layout, buffer));
  ReadCapture(image.data(), layout, buffer);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(buffer.Pixel(x, y), TSample::Rgb(x, y)) << x << "," << y;
  EXPECT_EQ(buffer.Pixel(0, 2), ColorToPixel(0x123456));
}

TEST(CapturedPicture, OnlyTheFourThirtyTwoBitFormatsAreRead) {
  for (const std::uint32_t format :
       {WL_SHM_FORMAT_XRGB8888, WL_SHM_FORMAT_ARGB8888, WL_SHM_FORMAT_XBGR8888, WL_SHM_FORMAT_ABGR8888})
    EXPECT_TRUE(CanRead(format)) << format;
  for (const std::uint32_t format :
       {WL_SHM_FORMAT_RGB565, WL_SHM_FORMAT_RGB888, WL_SHM_FORMAT_XRGB2101010, WL_SHM_FORMAT_RGBX8888})
    EXPECT_FALSE(CanRead(format)) << format;
  TPixelBuffer buffer;
  buffer.Allocate(3, 2);
  // Size and stride (3 * 4 = 12) match the buffer, so only the format can cause the refusal.
  EXPECT_FALSE(FitsInPlace({WL_SHM_FORMAT_RGB565, 3, 2, 12, false}, buffer));
  EXPECT_FALSE(FitsInPlace({WL_SHM_FORMAT_XRGB8888, 3, 2, 16, false}, buffer));  // padded rows
}

// The view of the 3 x 2 sample, whose pixels read a b c / d e f, under each
// transform, as sway shows a turned output (checked against grim there).
struct TTurnCase {
  std::int32_t Transform;
  int Width, Height;
  const char* View;  // row after row
};

// Odd transforms swap width and height. Transform 1 reads d a / e b / f c, so the bottom left
// pixel of the copy lands at the top left.
const TTurnCase TurnCases[] = {
    {0, 3, 2, "abcdef"}, {1, 2, 3, "daebfc"}, {2, 3, 2, "fedcba"}, {3, 2, 3, "cfbead"},
    {4, 3, 2, "cbafed"}, {5, 2, 3, "adbecf"}, {6, 3, 2, "defabc"}, {7, 2, 3, "fcebda"},
};

TEST(CapturedPicture, EveryTransformTurnsTheCopyUprightInEitherRowOrder) {
  for (const TTurnCase& c : TurnCases) {
    for (const bool yInverted : {false, true}) {
      const std::vector<std::uint8_t> image = TSample::Image(WL_SHM_FORMAT_XBGR8888, yInverted, 4);
      TPixelBuffer buffer;
      buffer.Allocate(c.Width, c.Height);
      const TCaptureLayout layout{WL_SHM_FORMAT_XBGR8888, TSample::Width, TSample::Height,
                                  TSample::Width * 4 + 4, yInverted,      c.Transform};
      // Holds for transform 0 too, because the rows are padded to 16 bytes.
      EXPECT_EQ(FitsInPlace(layout, buffer), false);
      ReadCapture(image.data(), layout, buffer);
      for (int y = 0; y < c.Height; ++y) {
        for (int x = 0; x < c.Width; ++x) {
          // Turns a letter back into its place in the sample: e is 4, so x = 4 % 3 = 1 and y = 4 /
          // 3 = 1.
          const int label = c.View[y * c.Width + x] - 'a';
          EXPECT_EQ(buffer.Pixel(x, y), TSample::Rgb(label % TSample::Width, label / TSample::Width))
              << "transform " << c.Transform << (yInverted ? ", inverted" : "") << " at " << x << "," << y;
        }
      }
    }
  }
}

// Clipping applies after the turn: of d a / e b / f c the buffer keeps the first two rows, and its
// third column keeps the fill.
TEST(CapturedPicture, ATurnedCopyIsClippedToTheBuffer) {
  const std::vector<std::uint8_t> image = TSample::Image(WL_SHM_FORMAT_XRGB8888, false, 0);
  TPixelBuffer buffer;
  buffer.Allocate(3, 2);  // the copy turned is 2 x 3
  buffer.FillRect({0, 0, 3, 2}, 0x123456);
  ReadCapture(image.data(), {WL_SHM_FORMAT_XRGB8888, TSample::Width, TSample::Height, TSample::Width * 4, false, 1},
              buffer);
  EXPECT_EQ(buffer.Pixel(0, 0), TSample::Rgb(0, 1));  // d
  EXPECT_EQ(buffer.Pixel(1, 1), TSample::Rgb(1, 0));  // b
  EXPECT_EQ(buffer.Pixel(2, 0), ColorToPixel(0x123456));
}

}  // namespace
}  // namespace tessellon::wayland
