/*
 * Checks whether a pixel layout is usable and converts between such image memory and the back
 * buffer. Each colour mask becomes a shift and a bit count once, in the codec's constructor;
 * reading then assembles a pixel from bytes and widens its channels to eight bits, and writing
 * goes the opposite way. CheckLayout must accept a layout before a codec is built from it, since
 * the channel arithmetic relies on its limits.
 */
#include "PixelFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tessellon::x11 {

namespace {

// True for a single unbroken run of ones. Moved down to bit 0, such a run shares no bit with
// itself plus one: 0xFF and 0x100 do not meet, while 0xF0F and 0xF10 do. Zero leaves early because
// its 32 trailing zeros would make the shift undefined.
bool Contiguous(std::uint32_t mask) {
  if (mask == 0) return false;
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

}  // namespace

std::string CheckLayout(const TPixelLayout& layout) {
  if (layout.BitsPerPixel != 16 && layout.BitsPerPixel != 24 && layout.BitsPerPixel != 32)
    return std::to_string(layout.BitsPerPixel) + " bits per pixel (16, 24 or 32 are supported)";
  const std::uint64_t limit = layout.BitsPerPixel == 32 ? 0xFFFFFFFFULL : (1ULL << layout.BitsPerPixel) - 1;
  for (const std::uint32_t mask : {layout.RedMask, layout.GreenMask, layout.BlueMask}) {
    if (!Contiguous(mask) || mask > limit || std::popcount(mask) > 16)
      return "colour masks that are not simple bit fields";
  }
  // Write joins the channels with OR, so a shared bit would mix two colours.
  if ((layout.RedMask & layout.GreenMask) || (layout.RedMask & layout.BlueMask) || (layout.GreenMask & layout.BlueMask))
    return "overlapping colour masks";
  return {};
}

bool IsBufferLayout(const TPixelLayout& layout) {
  // Any opaque bits rule the layout out, because the buffer keeps its top byte zero and a plain
  // copy would not set them.
  return layout.BitsPerPixel == 32 && layout.RedMask == 0xFF0000 && layout.GreenMask == 0xFF00 &&
         layout.BlueMask == 0xFF && layout.OpaqueMask == 0 &&
         layout.MsbFirst == (std::endian::native == std::endian::big);
}

TPixelCodec::TPixelCodec(const TPixelLayout& layout)
    : FBytes(layout.BitsPerPixel / 8),
      FMsbFirst(layout.MsbFirst),
      FBufferLayout(IsBufferLayout(layout)),
      FOpaque(layout.OpaqueMask) {
  // A green mask of 0x7E0, for example, gives shift 5 and 6 bits.
  auto channel = [](std::uint32_t mask) { return TChannel{std::countr_zero(mask), std::popcount(mask), mask}; };
  FRed = channel(layout.RedMask);
  FGreen = channel(layout.GreenMask);
  FBlue = channel(layout.BlueMask);
}

std::uint32_t TPixelCodec::Load(const std::uint8_t* p) const {
  std::uint32_t value = 0;
  for (int i = 0; i < FBytes; ++i) {
    // Takes the most significant byte first in either order: the bytes 34 12, least significant
    // first, give 0x1234. Going byte by byte also suits 3-byte pixels and needs no alignment.
    const int byte = FMsbFirst ? i : FBytes - 1 - i;
    value = (value << 8) | p[byte];
  }
  return value;
}

void TPixelCodec::Store(std::uint8_t* p, std::uint32_t value) const {
  for (int i = 0; i < FBytes; ++i) {
    const int byte = FMsbFirst ? FBytes - 1 - i : i;
    p[byte] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t TPixelCodec::ToEight(const TChannel& c, std::uint32_t pixel) {
  const std::uint32_t v = (pixel & c.Mask) >> c.Shift;
  // Wide channels lose their low bits: 10-bit 1023 becomes 255.
  if (c.Bits >= 8) return v >> (c.Bits - 8);
  const std::uint32_t top = (1u << c.Bits) - 1;
  // Half of top is added to round to nearest: 5-bit 16 gives (4080 + 15) / 31 = 132, which
  // FromEight shifts back to 16.
  return (v * 255 + top / 2) / top;  // full range: the channel's maximum reads as 255
}

std::uint32_t TPixelCodec::FromEight(const TChannel& c, std::uint32_t value) {
  // Narrowing drops low bits without rounding, so 255 cannot overflow a narrow channel; widening
  // fills with zeros, so 255 becomes 1020 in 10 bits.
  const std::uint32_t v = c.Bits >= 8 ? value << (c.Bits - 8) : value >> (8 - c.Bits);
  return (v << c.Shift) & c.Mask;
}

void TPixelCodec::Read(const std::uint8_t* image, int bytesPerLine, int width, int height, TPixelBuffer& buffer,
                       int left, int top) const {
  // The bounds are in image coordinates. With left = -10, a 50-pixel image and a 100-pixel buffer,
  // columns 10 to 49 land in buffer columns 0 to 39.
  const int x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int x1 = std::min(width, buffer.Width() - left), y1 = std::min(height, buffer.Height() - top);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* source =
        image + static_cast<std::ptrdiff_t>(y) * bytesPerLine + static_cast<std::ptrdiff_t>(x0) * FBytes;
    std::uint32_t* target = buffer.Pixels() + static_cast<std::ptrdiff_t>(y + top) * buffer.Width() + left;
    if (FBufferLayout) {
      // An image wholly outside the buffer has x1 below x0, which would turn into a huge size
      // here.
      if (x1 > x0) std::memcpy(target + x0, source, static_cast<std::size_t>(x1 - x0) * 4);
      continue;
    }
    for (int x = x0; x < x1; ++x, source += FBytes) {
      const std::uint32_t pixel = Load(source);
      target[x] = (ToEight(FRed, pixel) << 16) | (ToEight(FGreen, pixel) << 8) | ToEight(FBlue, pixel);
    }
  }
}

// Buffer and image share one origin, so a pixel keeps its position; rect's right and bottom edges
// are exclusive.
void TPixelCodec::Write(const TPixelBuffer& buffer, const TRect& rect, std::uint8_t* image, int bytesPerLine) const {
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, buffer.Width());
  const int bottom = std::min(rect.Bottom, buffer.Height());
  for (int y = top; y < bottom; ++y) {
    const std::uint32_t* source = buffer.Pixels() + static_cast<std::ptrdiff_t>(y) * buffer.Width();
    std::uint8_t* target =
        image + static_cast<std::ptrdiff_t>(y) * bytesPerLine + static_cast<std::ptrdiff_t>(left) * FBytes;
    for (int x = left; x < right; ++x, target += FBytes) {
      const std::uint32_t p = source[x];
      Store(target, FromEight(FRed, (p >> 16) & 0xFF) | FromEight(FGreen, (p >> 8) & 0xFF) |
                        FromEight(FBlue, p & 0xFF) | FOpaque);
    }
  }
}

}  // namespace tessellon::x11
