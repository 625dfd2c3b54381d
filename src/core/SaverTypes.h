#pragma once
// Types shared by every layer of the saver.
#include <cstdint>

namespace tessellon {

// Run mode of this process; the byte values are fixed.
enum class TSaverMode : std::uint8_t {
  smChangePassword = 0,
  smPreview = 1,
  smConfigure = 2,
  smSaver = 3,
};

// A 32-bit window handle as it came from the command line (two's complement
// for negative numbers). 0 means none. The shell turns it into an HWND.
using THandleValue = std::uint32_t;

// A colour as the platform packs it: red in the low byte, then green, then blue.
using TColorRef = std::uint32_t;

constexpr TColorRef MakeColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<TColorRef>(red) | (static_cast<TColorRef>(green) << 8) | (static_cast<TColorRef>(blue) << 16);
}

// Left/top inclusive, right/bottom exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace tessellon
