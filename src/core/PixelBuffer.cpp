/*
 * Offers one drawing surface over pixels that are either owned or borrowed. FPixels points at
 * whichever is in use, and FillRect draws through it with FWidth as the row stride. Allocate,
 * Attach and Reset each replace pointer and size together, so clipping follows the current memory.
 */
#include "PixelBuffer.h"

#include <algorithm>
#include <cstddef>

namespace tessellon {

void TPixelBuffer::Allocate(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  FOwned.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  // Read after assign, which may have moved the storage.
  FPixels = FOwned.data();
  FWidth = width;
  FHeight = height;
}

void TPixelBuffer::Attach(std::uint32_t* pixels, int width, int height) {
  // Frees the owned pixels first, so the argument must not point into them.
  FOwned = {};
  if (pixels == nullptr || width <= 0 || height <= 0) {
    FPixels = nullptr;
    FWidth = 0;
    FHeight = 0;
    return;
  }
  FPixels = pixels;
  FWidth = width;
  FHeight = height;
}

void TPixelBuffer::Reset() {
  FOwned = {};
  FPixels = nullptr;
  FWidth = 0;
  FHeight = 0;
}

void TPixelBuffer::FillRect(const TRect& rect, TColorRef color) {
  // Clamping alone, no arithmetic on the edges: extreme coordinates cannot overflow.
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, FWidth);
  const int bottom = std::min(rect.Bottom, FHeight);
  if (left >= right || top >= bottom) return;

  const std::uint32_t pixel = ColorToPixel(color);
  const auto stride = static_cast<std::size_t>(FWidth);
  // In a buffer 10 wide, {2, 1, 5, 3} starts at index 12 and fills 3 pixels in each of 2 rows.
  std::uint32_t* row = FPixels + static_cast<std::size_t>(top) * stride + static_cast<std::size_t>(left);
  const auto rows = static_cast<std::size_t>(bottom - top);
  const auto span = static_cast<std::size_t>(right - left);
  if (span == stride) {
    // Whole rows are one run of memory (floods, horizontal lines).
    std::fill_n(row, rows * stride, pixel);
    return;
  }
  for (std::size_t y = 0; y < rows; ++y, row += stride) std::fill_n(row, span, pixel);
}

}  // namespace tessellon
