/*
 * Pins down the conversion between the pixel buffer, whose pixels read as 0xRRGGBB, and the bytes
 * of an X image. A TPixelLayout gives the bits per pixel, the byte order, three colour masks and
 * an optional alpha mask; CheckLayout answers with an empty string or the reason for a refusal,
 * and TPixelCodec writes a rectangle of the buffer to an image or reads an image back. The tests
 * compare exact bytes first, then round trips, clipping and alpha. Images are prefilled with 0xEE
 * where a byte left alone has to show.
 */
#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessellon::x11 {
namespace {

// A small picture with distinct channels, edges 0 and 254 included.
void FillSample(TPixelBuffer& buffer) {
  // Red takes the values 0, 63, 126, 189 and 252, so it is never 0xEE (238). No sample pixel can
  // therefore equal one read from untouched 0xEE filler, which the round-trip test relies on.
  buffer.Allocate(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      buffer.FillRect({x, y, x + 1, y + 1},
                      MakeColorRef(static_cast<std::uint8_t>(x * 63), static_cast<std::uint8_t>(y * 127),
                                   static_cast<std::uint8_t>(254 - x * 50)));
}

TEST(PixelFormat, KnownLayoutsStoreTheBytesTheServerExpects) {
  TPixelBuffer buffer;
  buffer.Allocate(1, 1);
  buffer.FillRect({0, 0, 1, 1}, MakeColorRef(0x12, 0x34, 0x56));
  struct {
    TPixelLayout layout;
    std::vector<std::uint8_t> bytes;
  } const cases[] = {
      {{32, false, 0xFF0000, 0xFF00, 0xFF}, {0x56, 0x34, 0x12, 0x00}},
      {{32, true, 0xFF0000, 0xFF00, 0xFF}, {0x00, 0x12, 0x34, 0x56}},
      {{32, false, 0xFF, 0xFF00, 0xFF0000}, {0x12, 0x34, 0x56, 0x00}},
      {{24, false, 0xFF0000, 0xFF00, 0xFF}, {0x56, 0x34, 0x12}},
      {{24, true, 0xFF0000, 0xFF00, 0xFF}, {0x12, 0x34, 0x56}},
      // 5-6-5: 0x12 >> 3 = 2, 0x34 >> 2 = 13, 0x56 >> 3 = 10 -> 0x11AA
      {{16, false, 0xF800, 0x07E0, 0x001F}, {0xAA, 0x11}},
      {{16, true, 0xF800, 0x07E0, 0x001F}, {0x11, 0xAA}},
  };
  // The image is exactly one pixel long and starts as 0xEE, so the unused byte of a 32-bit pixel
  // has to be written as 0 and not skipped.
  for (const auto& c : cases) {
    ASSERT_EQ(CheckLayout(c.layout), "");
    std::vector<std::uint8_t> image(c.bytes.size(), 0xEE);
    TPixelCodec(c.layout).Write(buffer, {0, 0, 1, 1}, image.data(), static_cast<int>(image.size()));
    EXPECT_EQ(image, c.bytes) << c.layout.BitsPerPixel << " bpp, msb " << c.layout.MsbFirst;
  }
}

TEST(PixelFormat, EightBitChannelsRoundTripAndOnlyTheRectangleIsWritten) {
  TPixelBuffer sample;
  FillSample(sample);
  const TPixelLayout layouts[] = {{32, false, 0xFF0000, 0xFF00, 0xFF},
                                  {32, true, 0xFF, 0xFF00, 0xFF0000},
                                  {24, false, 0xFF0000, 0xFF00, 0xFF},
                                  {24, true, 0xFF, 0xFF00, 0xFF0000},
                                  {32, false, 0xFF000000, 0xFF0000, 0xFF00}};
  for (const TPixelLayout& layout : layouts) {
    // 18 bytes at 24 bits and 23 at 32, so the codec has to step by the stride it is given and not
    // by the width of the picture.
    const int bytesPerLine = 5 * layout.BitsPerPixel / 8 + 3;  // padded rows
    std::vector<std::uint8_t> image(static_cast<std::size_t>(bytesPerLine) * 3, 0xEE);
    const TPixelCodec codec(layout);
    // Bottom 9 is cut to 3, which leaves columns 1 and 2 of rows 1 and 2. Without the cut the
    // write would run past the three rows of the image.
    codec.Write(sample, {1, 1, 3, 9}, image.data(), bytesPerLine);  // clipped to the buffer
    TPixelBuffer back;
    back.Allocate(5, 3);
    codec.Read(image.data(), bytesPerLine, 5, 3, back);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool inside = x >= 1 && x < 3 && y >= 1;
        if (inside) EXPECT_EQ(back.Pixel(x, y), sample.Pixel(x, y)) << x << "," << y;
        else EXPECT_NE(back.Pixel(x, y), sample.Pixel(x, y)) << "written outside the rectangle at " << x << "," << y;
      }
  }
}

// Five or six set bits must widen to 255, not to the 248 or 252 a plain shift would give. The
// bytes 0x00, 0xF8 make 0xF800 with the low byte first: red full, the others 0.
TEST(PixelFormat, NarrowChannelsReadAtFullRange) {
  const TPixelLayout layout{16, false, 0xF800, 0x07E0, 0x001F};
  const std::uint8_t white[] = {0xFF, 0xFF}, red[] = {0x00, 0xF8};
  TPixelBuffer buffer;
  buffer.Allocate(1, 1);
  TPixelCodec(layout).Read(white, 2, 1, 1, buffer);
  EXPECT_EQ(buffer.Pixel(0, 0), 0xFFFFFFu & 0xFFFFFF);
  TPixelCodec(layout).Read(red, 2, 1, 1, buffer);
  EXPECT_EQ(buffer.Pixel(0, 0), 0xFF0000u);
}

TEST(PixelFormat, ReadsAnImagePlacedAnywhereClippedToTheBuffer) {
  const TPixelLayout layout{32, false, 0xFF0000, 0xFF00, 0xFF};
  const std::uint32_t image[4] = {0x000001, 0x000002, 0x000003, 0x000004};  // 2 x 2
  struct {
    int left, top;
    std::vector<std::uint32_t> expected;  // the 3 x 2 buffer afterwards, row by row
  } const cases[] = {
      {0, 0, {1, 2, 0, 3, 4, 0}},
      {2, 1, {0, 0, 0, 0, 0, 1}},
      {-1, -1, {4, 0, 0, 0, 0, 0}},
      {3, 0, {0, 0, 0, 0, 0, 0}},
  };
  // With the image at (2, 1) its first pixel lands at index 1 * 3 + 2 = 5; at (-1, -1) its last
  // pixel, 4, lands at index 0. The zeros expected elsewhere rely on a new buffer starting out
  // cleared.
  for (const auto& c : cases) {
    TPixelBuffer buffer;
    buffer.Allocate(3, 2);
    TPixelCodec(layout).Read(reinterpret_cast<const std::uint8_t*>(image), 8, 2, 2, buffer, c.left, c.top);
    const std::vector<std::uint32_t> pixels(buffer.Pixels(), buffer.Pixels() + 6);
    EXPECT_EQ(pixels, c.expected) << c.left << "," << c.top;
  }
}

TEST(PixelFormat, TheBufferIsTheImageOnlyForItsOwnFormat) {
  EXPECT_TRUE(IsBufferLayout({32, false, 0xFF0000, 0xFF00, 0xFF}));  // this machine is little-endian
  // Each refused layout departs from the accepted one in a single respect: byte order, red and
  // blue exchanged, pixel size, alpha mask.
  EXPECT_FALSE(IsBufferLayout({32, true, 0xFF0000, 0xFF00, 0xFF}));
  EXPECT_FALSE(IsBufferLayout({32, false, 0xFF, 0xFF00, 0xFF0000}));
  EXPECT_FALSE(IsBufferLayout({24, false, 0xFF0000, 0xFF00, 0xFF}));
  EXPECT_FALSE(IsBufferLayout({32, false, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}));  // depth 32: its alpha is written
}

TEST(PixelFormat, TheAlphaOfADepth32VisualIsWrittenOpaqueAndIgnoredWhenRead) {
  const TPixelLayout argb{32, false, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  TPixelBuffer buffer;
  buffer.Allocate(2, 1);
  buffer.Pixels()[0] = 0x123456;
  buffer.Pixels()[1] = 0x000000;
  // Starting from 0 shows that the 0xFF on top comes from Write.
  std::uint32_t image[2] = {0, 0};
  TPixelCodec(argb).Write(buffer, {0, 0, 2, 1}, reinterpret_cast<std::uint8_t*>(image), 8);
  EXPECT_EQ(image[0], 0xFF123456u);
  EXPECT_EQ(image[1], 0xFF000000u);
  TPixelBuffer back;
  back.Allocate(2, 1);
  TPixelCodec(argb).Read(reinterpret_cast<const std::uint8_t*>(image), 8, 2, 1, back);
  EXPECT_EQ(back.Pixels()[0], 0x123456u);
  EXPECT_EQ(back.Pixels()[1], 0u);
}

TEST(PixelFormat, UnsupportedLayoutsAreNamed) {
  EXPECT_EQ(CheckLayout({8, false, 0xE0, 0x1C, 0x03}), "8 bits per pixel (16, 24 or 32 are supported)");
  EXPECT_EQ(CheckLayout({1, false, 1, 0, 0}), "1 bits per pixel (16, 24 or 32 are supported)");
  EXPECT_EQ(CheckLayout({32, false, 0, 0, 0}),
            "colour masks that are not simple bit fields");  // no masks: not TrueColor
  // 0xF0F000 has a gap and also shares bits with green; the gap is the reason reported.
  EXPECT_EQ(CheckLayout({32, false, 0xF0F000, 0xFF00, 0xFF}), "colour masks that are not simple bit fields");
  // Each mask is an unbroken run, but red lies outside a 16-bit pixel.
  EXPECT_EQ(CheckLayout({16, false, 0xFF0000, 0xFF00, 0xFF}), "colour masks that are not simple bit fields");
  EXPECT_EQ(CheckLayout({32, false, 0xFF0000, 0xFFFF00, 0xFF}), "overlapping colour masks");
}

}  // namespace
}  // namespace tessellon::x11
