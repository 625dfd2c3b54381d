#pragma once
// The full-screen painter: one cell per step over a 5-pixel grid, a clear after
// more than 100 passes. All state is here; a step never sleeps or allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ChangedArea.h"
#include "PixelBuffer.h"
#include "Random.h"
#include "SaverTables.h"

namespace tessellon {

// Where a finished step's buffer goes (the window, or a test's recorder), with
// what the step changed in it; only that needs to reach the screen.
class TPresenter {
 public:
  virtual ~TPresenter() = default;
  virtual void Present(const TPixelBuffer& buffer, const TChangedArea& changed) = 0;
};

// What the painter knows of the grid's lines in the buffer: drawn whole, in
// one colour, on one grid, and the cells painted over them since. A cell covers
// the last pixel column and row of its own two lines and no other line pixel,
// so a pass start that keeps colour, grid and buffer size gets exactly the
// pixels of redrawn lines by mending those two strips per cell. On a large
// screen that is a few kilobytes written and presented instead of every line
// (megabytes, with stores on every page of the buffer).
class TLineCover {
 public:
  // A cell's top-left grid corner, as the lines' own position.
  struct TCorner {
    int X = 0;
    int Y = 0;
  };
  // Two strips per cell, and the pass start's own cell, fit one changed area.
  static constexpr std::size_t Capacity = (TChangedArea::Capacity - 1) / 2;

  // Every line was just drawn, in color, on a width x height buffer whose grid
  // has this pitch and origin; no cell covers them yet.
  void Drawn(int width, int height, int pitch, int origin, TColorRef color);
  // Nothing is known any more: the next pass start draws every line.
  void Forget() { FKnown = false; }
  // A cell of the grid, its corner at (x, y), was painted over the lines.
  void Covered(int x, int y);
  // Whether mending the covered cells gives the same lines in this colour.
  bool Mendable(int width, int height, int pitch, int origin, TColorRef color) const;
  std::span<const TCorner> Cells() const { return {FCells.data(), FCount}; }

 private:
  std::array<TCorner, Capacity> FCells{};
  std::size_t FCount = 0;
  bool FKnown = false;
  int FWidth = 0;
  int FHeight = 0;
  int FPitch = 0;
  int FOrigin = 0;
  TColorRef FColor = 0;
};

struct TCubePainter {
  int FColumn = 0;                  // x of the next cell's column from the grid origin; 0 starts a pass
  int FCubeSize = DefaultCubeSize;  // grid pitch C
  TColorRef FColor = 0;             // line colour, also the flood colour of a clear
  int FOffset = 0;                  // grid origin shift: 0 or -(C div 2)
  int FPassCount = 0;               // passes since the last clear
  bool FDrawing = false;
  TChangedArea FChanged;  // what the last step changed, as presented
  TLineCover FLines;      // the lines as drawn, and the cells over them since

  // One step on buffer, reading the Size index; presents once per step
  // (not at all when the guard turns the call away).
  void DrawStep(TPixelBuffer& buffer, std::int32_t sizeIndex, TRandomSource& random, TPresenter& presenter);
};

}  // namespace tessellon
