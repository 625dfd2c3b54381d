#pragma once
// An output's copy, as the compositor fills a wl_shm buffer, read into the
// back buffer's 0x00RRGGBB pixels: four 32-bit formats, either row order, in
// the output's own pixel order turned upright as its user sees it.
#include <cstdint>

#include "PixelBuffer.h"

namespace tessellon::wayland {

struct TCaptureLayout {
  std::uint32_t Format = 0;  // a wl_shm format code
  int Width = 0;
  int Height = 0;
  int Stride = 0;              // bytes from one row to the next
  bool YInverted = false;      // the first row in memory is the bottom one
  std::int32_t Transform = 0;  // the output's wl_output transform: the copy is in its own order
};

// XRGB8888, ARGB8888, XBGR8888 or ABGR8888 (wl_shm formats are little-endian
// words, whatever the machine).
bool CanRead(std::uint32_t format);

// Whether a copy of this layout can be made straight into the buffer's memory
// (same size, rows of width pixels, not turned) and read there.
bool FitsInPlace(const TCaptureLayout& layout, const TPixelBuffer& buffer);

// The copy at `image`, in a readable format, into the buffer with the top-left
// corner of the user's view at the buffer's; what it does not cover stays as
// it was. `image` may be the buffer's own memory when FitsInPlace.
void ReadCapture(const std::uint8_t* image, const TCaptureLayout& layout, TPixelBuffer& buffer);

}  // namespace tessellon::wayland
