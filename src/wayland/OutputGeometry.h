#pragma once
// An output's size in its own pixels and in the compositor's logical units,
// how its pixels are turned for the user, and the buffer that shows them one
// to one: pure rules over the numbers the compositor sends.
#include <cstdint>

namespace tessellon::wayland {

struct TSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TSize&) const = default;
  bool Known() const { return Width > 0 && Height > 0; }
};

// wl_output transforms 0-7: normal, turned 90, 180, 270; the same after a
// flip around the vertical axis. Anything else counts as normal.
bool TurnsSideways(std::int32_t transform);
// The output's mode as its user sees it: width and height swapped when the
// transform turns it sideways.
TSize ViewSize(TSize mode, std::int32_t transform);
// The pixel of a picture in the output's own order (`own`, the mode, before
// the transform) that the user sees at (x, y) of the view.
void OwnPixel(std::int32_t transform, TSize own, int x, int y, int& ownX, int& ownY);

// What is known of one output and the surface over it.
struct TOutputScale {
  TSize Logical;  // the surface's configured size
  TSize Mode;     // the output's current mode, 0 x 0 while unknown
  std::int32_t Transform = 0;
  int IntegerScale = 1;          // wl_output.scale
  std::uint32_t Fractional = 0;  // the preferred scale in 120ths, 0 while none is known
  bool Viewporter = false;       // the surface can be given a destination size
};

// The most bytes one wl_shm pool can hold (its size is an int32).
inline constexpr std::int64_t MostPoolBytes = 0x7FFFFFFF;

// How the surface is filled: a buffer of Buffer pixels at BufferScale, shown
// at the logical size when Viewport. Picture false: the output is too large
// for a buffer of its own pixels; Buffer is then a black cover (one pixel
// stretched over the surface, or the logical size at scale 1), or 0 x 0 when
// even that cannot be.
struct TBufferPlan {
  TSize Buffer;
  int BufferScale = 1;
  bool Viewport = false;
  bool Picture = true;
  TSize Wanted;  // the output's pixels, as the message about a too large one names them
  bool operator==(const TBufferPlan&) const = default;
};

// With a viewporter the buffer is the output's real pixels: its mode (as the
// user sees it) when that has the surface's shape, else the logical size at
// the preferred fractional scale, else at the integer scale. Without one,
// the logical size at the integer scale, as buffer scale. Needs a known
// logical size.
TBufferPlan PlanBuffer(const TOutputScale& output);

// Bytes of an XRGB8888 buffer of that size without padding.
std::int64_t BufferBytes(TSize size);

}  // namespace tessellon::wayland
