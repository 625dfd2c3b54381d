#pragma once
// The back buffer: 32-bit top-down pixel memory (0x00RRGGBB per pixel, as a
// 32 bpp DIB section stores it), with a clipped solid fill.
#include <cstdint>
#include <vector>

#include "SaverTypes.h"

namespace tessellon {

class TPixelBuffer {
 public:
  TPixelBuffer() = default;
  TPixelBuffer(const TPixelBuffer&) = delete;
  TPixelBuffer& operator=(const TPixelBuffer&) = delete;

  // Owns memory of its own (native use; zero-filled). Negative sizes count as 0.
  void Allocate(int width, int height);
  // Uses memory that someone else owns, e.g. the bits of a DIB section. The
  // memory must hold width * height pixels, row after row from the top.
  void Attach(std::uint32_t* pixels, int width, int height);
  void Reset();  // empty, 0 x 0

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  std::uint32_t* Pixels() { return FPixels; }
  const std::uint32_t* Pixels() const { return FPixels; }
  std::uint32_t Pixel(int x, int y) const { return FPixels[static_cast<std::size_t>(y) * FWidth + x]; }

  // Fills left <= x < right, top <= y < bottom, clipped to the buffer.
  void FillRect(const TRect& rect, TColorRef color);

 private:
  std::vector<std::uint32_t> FOwned;
  std::uint32_t* FPixels = nullptr;
  int FWidth = 0;
  int FHeight = 0;
};

// 0x00BBGGRR -> 0x00RRGGBB.
constexpr std::uint32_t ColorToPixel(TColorRef color) {
  return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

}  // namespace tessellon
