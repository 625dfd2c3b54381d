/*
 * Converts a screen copy in memory into the back buffer's pixels, limited to the area both cover.
 * CanRead and FitsInPlace let a caller test a layout beforehand; ReadCapture does not check the
 * format itself. It takes one of two paths, depending on whether the source is the buffer's own
 * memory.
 */
#include "CapturedPicture.h"

#include <wayland-client-protocol.h>

#include <algorithm>
#include <cstring>

#include "OutputGeometry.h"

namespace tessellon::wayland {

namespace {

// Built from single bytes, so neither the machine's byte order nor the alignment of p matters: 33
// 22 11 FF in memory gives 0xFF112233.
std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool RedFirst(std::uint32_t format) { return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888; }

}  // namespace

bool CanRead(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || RedFirst(format);
}

// YInverted is not tested, since ReadCapture can swap whole rows in place; its in-place path
// handles neither a turn nor padded rows.
bool FitsInPlace(const TCaptureLayout& layout, const TPixelBuffer& buffer) {
  return CanRead(layout.Format) && layout.Transform == 0 && layout.Width == buffer.Width() &&
         layout.Height == buffer.Height() && layout.Stride == layout.Width * 4;
}

void ReadCapture(const std::uint8_t* image, const TCaptureLayout& layout, TPixelBuffer& buffer) {
  const TSize own{layout.Width, layout.Height};
  const TSize view = ViewSize(own, layout.Transform);
  const int width = std::min(view.Width, buffer.Width());
  const int height = std::min(view.Height, buffer.Height());
  if (width <= 0 || height <= 0) return;
  const bool swap = RedFirst(layout.Format);
  auto pixel = [swap](const std::uint8_t* source) {
    const std::uint32_t word = Word(source);
    // Both forms drop the top byte and leave red in bits 16 to 23: with swap, 0xFF332211 becomes
    // 0x112233.
    return swap ? ((word & 0xFFu) << 16) | (word & 0xFF00u) | ((word >> 16) & 0xFFu) : word & 0xFFFFFFu;
  };
  std::uint8_t* const target = reinterpret_cast<std::uint8_t*>(buffer.Pixels());
  const std::size_t targetStride = static_cast<std::size_t>(buffer.Width()) * 4;
  if (image == target) {
    // In place (never turned): swap the rows first if upside down, then read each where it is.
    if (layout.YInverted) {
      // With an odd height the middle row stays: of 5 rows, 0 and 4 swap, then 1 and 3.
      for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(target + top * targetStride, target + top * targetStride + targetStride,
                         target + bottom * targetStride);
    }
    for (int y = 0; y < height; ++y) {
      std::uint32_t* out = buffer.Pixels() + static_cast<std::size_t>(y) * buffer.Width();
      const std::uint8_t* source = target + y * targetStride;
      for (int x = 0; x < width; ++x, source += 4) out[x] = pixel(source);
    }
    return;
  }
  // Where the view's pixel (x, y) lies in memory is linear in x and y, for
  // every transform and row order: its offset at (0, 0) and its steps.
  auto offset = [&](int x, int y) {
    int ownX = 0, ownY = 0;
    OwnPixel(layout.Transform, own, x, y, ownX, ownY);
    const std::int64_t row = layout.YInverted ? layout.Height - 1 - ownY : ownY;
    return row * layout.Stride + static_cast<std::int64_t>(ownX) * 4;
  };
  // For a 4 x 3 copy with stride 16 and transform 1, the offsets of (0, 0), (1, 0) and (0, 1) are
  // 32, 16 and 36, so stepX is -16 and stepY is 4. These probes are arithmetic only and read no
  // pixel.
  const std::int64_t first = offset(0, 0);
  const std::int64_t stepX = offset(1, 0) - first, stepY = offset(0, 1) - first;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* out = buffer.Pixels() + static_cast<std::size_t>(y) * buffer.Width();
    std::int64_t at = first + stepY * y;
    for (int x = 0; x < width; ++x, at += stepX) out[x] = pixel(image + at);
  }
}

}  // namespace tessellon::wayland
