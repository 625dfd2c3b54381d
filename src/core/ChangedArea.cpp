/*
 * Clips rectangles to the size given to Reset and collects them until one too many collapses the
 * list to the whole buffer.
 */
#include "ChangedArea.h"

#include <algorithm>

namespace tessellon {

void TChangedArea::Reset(int width, int height) {
  FCount = 0;
  FWhole = false;
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
}

void TChangedArea::Add(const TRect& rect) {
  if (FWhole) return;
  const TRect clipped{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, FWidth),
                      std::min(rect.Bottom, FHeight)};
  // In a buffer 100 wide, 120..130 clips to 120..100 and is dropped here.
  if (clipped.Left >= clipped.Right || clipped.Top >= clipped.Bottom) return;
  if (FCount == Capacity) {
    AddWhole();
    return;
  }
  FRects[FCount++] = clipped;
}

void TChangedArea::AddWhole() {
  FWhole = true;
  FCount = 0;
  // With a zero dimension, Whole() and Empty() are both true.
  if (FWidth > 0 && FHeight > 0) FRects[FCount++] = TRect{0, 0, FWidth, FHeight};
}

}  // namespace tessellon
