/*
 * Checks which pixels a TPixelBuffer fill reaches and how the words are laid out, both for memory
 * it allocates and for memory the caller attaches. The clipping cases compare the whole image, so
 * a stray pixel fails as surely as a missing one.
 */
#include "PixelBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace tessellon {
namespace {

constexpr int Width = 7;
constexpr int Height = 5;
constexpr std::uint32_t Blank = 0;
constexpr TColorRef Red = MakeColorRef(0xAB, 0x00, 0x00);

TEST(PixelBuffer, FillCoversLeftTopInclusiveRightBottomExclusiveClipped) {
  struct Case {
    TRect rect;
    int left, top, right, bottom;  // the pixels expected filled
  };
  // The extreme corners catch a width taken as right minus left in int, which overflows from
  // INT_MIN to INT_MAX. Expected bounds of all zeros mean that no pixel is filled.
  const Case cases[] = {
      {{1, 1, 4, 3}, 1, 1, 4, 3},
      {{0, 0, Width, Height}, 0, 0, Width, Height},
      {{-3, -2, 2, 2}, 0, 0, 2, 2},
      {{5, 3, 20, 30}, 5, 3, Width, Height},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, Width, Height},
      {{INT_MIN, 2, 1, INT_MAX}, 0, 2, 1, Height},
      {{INT_MAX - 1, 0, INT_MAX, Height}, 0, 0, 0, 0},     // right of the buffer
      {{0, INT_MIN, Width, INT_MIN + 5}, 0, 0, 0, 0},      // above it
      {{Width, 0, Width + 5, Height}, 0, 0, 0, 0},         // starts at the right edge
      {{2, 2, 2, 4}, 0, 0, 0, 0},                          // zero width
      {{2, 3, 5, 3}, 0, 0, 0, 0},                          // zero height
      {{5, 1, 2, 4}, 0, 0, 0, 0},                          // inverted
      {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, 0, 0, 0, 0},  // inverted, extreme
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rect " << c.rect.Left << ", " << c.rect.Top << ", " << c.rect.Right << ", "
                                      << c.rect.Bottom);
    TPixelBuffer buffer;
    buffer.Allocate(Width, Height);
    buffer.FillRect(c.rect, Red);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        // TColorRef keeps red in its low byte but a pixel keeps it in bits 16 to 23, so 0xAB reads
        // back as 0x00AB0000.
        ASSERT_EQ(buffer.Pixel(x, y), inside ? 0x00AB0000u : Blank) << "pixel " << x << ", " << y;
      }
  }
}

TEST(PixelBuffer, AttachedMemoryIsTopDownRgbRows) {
  std::vector<std::uint32_t> bits(3 * 2 + 1, 0xDEADBEEFu);  // one guard word after the image
  TPixelBuffer buffer;
  buffer.Attach(bits.data(), 3, 2);
  ASSERT_EQ(buffer.Width(), 3);
  ASSERT_EQ(buffer.Height(), 2);
  // Row 1 starts at word 3, so columns 1 and 2 land on words 4 and 5. The untouched markers also
  // show that attaching does not clear the memory.
  buffer.FillRect({1, 1, 3, 2}, MakeColorRef(0x11, 0x22, 0x33));
  EXPECT_EQ(bits, (std::vector<std::uint32_t>{0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0x00112233u,
                                              0x00112233u, 0xDEADBEEFu}));
}

TEST(PixelBuffer, DegenerateSizesGiveAnEmptyBufferThatIgnoresFills) {
  TPixelBuffer buffer;
  buffer.Allocate(-4, 3);
  EXPECT_EQ(buffer.Width(), 0);
  EXPECT_EQ(buffer.Height(), 3);
  buffer.FillRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, Red);

  std::uint32_t word = 0;
  // Allocate kept the height of 3 beside its zero width, whereas Attach with width 0 reports both
  // dimensions as zero.
  buffer.Attach(&word, 0, 5);
  EXPECT_EQ(buffer.Width(), 0);
  EXPECT_EQ(buffer.Height(), 0);
  buffer.FillRect({0, 0, 10, 10}, Red);
  EXPECT_EQ(word, 0u);

  buffer.Allocate(2, 2);
  buffer.Reset();
  EXPECT_EQ(buffer.Width(), 0);
  EXPECT_EQ(buffer.Height(), 0);
  buffer.FillRect({0, 0, 10, 10}, Red);
}

}  // namespace
}  // namespace tessellon
