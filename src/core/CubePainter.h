#pragma once
// The full-screen painter: one cell per step over a 5-pixel grid, a clear after
// more than 100 passes. All state is here; a step never sleeps or allocates.
#include <cstdint>

#include "ChangedArea.h"
#include "PixelBuffer.h"
#include "Random.h"

namespace tessellon {

// Where a finished step's buffer goes (the window, or a test's recorder), with
// what the step changed in it; only that needs to reach the screen.
class TPresenter {
 public:
  virtual ~TPresenter() = default;
  virtual void Present(const TPixelBuffer& buffer, const TChangedArea& changed) = 0;
};

struct TCubePainter {
  int FColumn = 0;      // x of the next cell's column from the grid origin; 0 starts a pass
  int FCubeSize = 68;   // grid pitch C
  TColorRef FColor = 0; // line colour, also the flood colour of a clear
  int FOffset = 0;      // grid origin shift: 0 or -(C div 2)
  int FPassCount = 0;   // passes since the last clear
  bool FDrawing = false;
  TChangedArea FChanged;  // what the last step changed, as presented

  // One step on buffer, reading the Size index; presents once per step
  // (not at all when the guard turns the call away).
  void DrawStep(TPixelBuffer& buffer, std::int32_t sizeIndex, TRandomSource& random, TPresenter& presenter);
};

}  // namespace tessellon
