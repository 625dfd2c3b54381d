#include "CapturedPicture.h"

#include <wayland-client-protocol.h>

#include <algorithm>
#include <cstring>

namespace tessellon::wayland {

namespace {

std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool RedFirst(std::uint32_t format) { return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888; }

}  // namespace

bool CanRead(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || RedFirst(format);
}

bool FitsInPlace(const TCaptureLayout& layout, const TPixelBuffer& buffer) {
  return CanRead(layout.Format) && layout.Width == buffer.Width() && layout.Height == buffer.Height() &&
         layout.Stride == layout.Width * 4;
}

void ReadCapture(const std::uint8_t* image, const TCaptureLayout& layout, TPixelBuffer& buffer) {
  const int width = std::min(layout.Width, buffer.Width());
  const int height = std::min(layout.Height, buffer.Height());
  if (width <= 0 || height <= 0) return;
  std::uint8_t* const target = reinterpret_cast<std::uint8_t*>(buffer.Pixels());
  const std::size_t targetStride = static_cast<std::size_t>(buffer.Width()) * 4;
  // In place and upside down: swap the rows first, then read each where it is.
  if (layout.YInverted && image == target) {
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(target + top * targetStride, target + top * targetStride + targetStride,
                       target + bottom * targetStride);
  }
  const bool flip = layout.YInverted && image != target;
  const bool swap = RedFirst(layout.Format);
  for (int y = 0; y < height; ++y) {
    const int row = flip ? layout.Height - 1 - y : y;
    const std::uint8_t* source =
        image == target ? target + y * targetStride : image + static_cast<std::size_t>(row) * layout.Stride;
    std::uint32_t* out = buffer.Pixels() + static_cast<std::size_t>(y) * buffer.Width();
    for (int x = 0; x < width; ++x, source += 4) {
      const std::uint32_t word = Word(source);
      out[x] = swap ? ((word & 0xFFu) << 16) | (word & 0xFF00u) | ((word >> 16) & 0xFFu) : word & 0xFFFFFFu;
    }
  }
}

}  // namespace tessellon::wayland
