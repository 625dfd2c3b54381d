#pragma once
// What one painting step changed in the back buffer, for a presenter that copies
// only that to the screen: a short list of rectangles clipped to the buffer, or
// the whole buffer. Fixed capacity, so recording a step never allocates.
#include <array>
#include <cstddef>
#include <span>

#include "SaverTypes.h"

namespace tessellon {

class TChangedArea {
 public:
  // Enough for every grid line of a pass start on a 7680 x 2160 buffer at the
  // smallest pitch (65 + 227 strips) and its cell; more falls back to whole.
  static constexpr std::size_t Capacity = 512;

  // Nothing changed yet, in a buffer of width x height.
  void Reset(int width, int height);
  // The rectangle, clipped to the buffer; an empty one adds nothing.
  void Add(const TRect& rect);
  // Everything changed: Rects() is then the one rectangle of the whole buffer.
  void AddWhole();

  bool Empty() const { return FCount == 0; }
  bool Whole() const { return FWhole; }
  std::span<const TRect> Rects() const { return {FRects.data(), FCount}; }

 private:
  std::array<TRect, Capacity> FRects{};
  std::size_t FCount = 0;
  bool FWhole = false;
  int FWidth = 0;
  int FHeight = 0;
};

}  // namespace tessellon
