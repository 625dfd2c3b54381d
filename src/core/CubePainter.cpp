#include "CubePainter.h"

#include "SaverTables.h"

namespace tessellon {

namespace {

constexpr int PassesPerCycle = 101;  // a clear starts the pass after 101 completed ones
constexpr int LineColorEvery = 4;    // passes per line colour
constexpr int LineWidth = 5;
constexpr int CellInset = LineWidth - 1;  // a cell covers the last pixel row/column of its lines

// FDrawing goes back to false on every way out of a step, an exception included.
class TDrawingScope {
 public:
  explicit TDrawingScope(bool& drawing) : FFlag(drawing) { FFlag = true; }
  ~TDrawingScope() { FFlag = false; }
  TDrawingScope(const TDrawingScope&) = delete;
  TDrawingScope& operator=(const TDrawingScope&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

void TLineCover::Drawn(int width, int height, int pitch, int origin, TColorRef color) {
  FKnown = true;
  FCount = 0;
  FWidth = width;
  FHeight = height;
  FPitch = pitch;
  FOrigin = origin;
  FColor = color;
}

void TLineCover::Covered(int x, int y) {
  if (!FKnown) return;
  if (FCount == Capacity) {
    FKnown = false;  // more cells than one pass start can mend: draw the lines again
    return;
  }
  FCells[FCount++] = TCorner{x, y};
}

bool TLineCover::Mendable(int width, int height, int pitch, int origin, TColorRef color) const {
  return FKnown && width == FWidth && height == FHeight && pitch == FPitch && origin == FOrigin && color == FColor;
}

void TCubePainter::DrawStep(TPixelBuffer& buffer, std::int32_t sizeIndex, TRandomSource& random,
                            TPresenter& presenter) {
  if (FDrawing) return;
  const TDrawingScope scope(FDrawing);

  // The tables never give a pitch below 1; one would divide by zero here.
  if (FCubeSize < 1) FCubeSize = DefaultCubeSize;

  const int width = buffer.Width();
  const int height = buffer.Height();
  FChanged.Reset(width, height);

  if (FColumn == 0) {
    if (FPassCount >= PassesPerCycle) {
      FColor = RandomColor(random);
      buffer.FillRect({0, 0, width, height}, FColor);
      FChanged.AddWhole();
      FLines.Forget();
      FPassCount = 0;
      if (sizeIndex == RandomSizeIndex) FCubeSize = SizeToCubeSize(sizeIndex, random);
      FOffset = FOffset == 0 ? -(FCubeSize / 2) : 0;
    }
    if (FPassCount % LineColorEvery == 0) FColor = RandomColor(random);

    const int pitch = FCubeSize;
    const int origin = FOffset;
    if (FLines.Mendable(width, height, pitch, origin, FColor)) {
      // The lines are as they were drawn but for the last pass's cells.
      for (const TLineCover::TCorner& corner : FLines.Cells()) {
        const TRect column{corner.X + CellInset, corner.Y + CellInset, corner.X + LineWidth, corner.Y + pitch};
        const TRect row{corner.X + CellInset, corner.Y + CellInset, corner.X + pitch, corner.Y + LineWidth};
        buffer.FillRect(column, FColor);
        FChanged.Add(column);
        buffer.FillRect(row, FColor);
        FChanged.Add(row);
      }
    } else {
      const int lastRow = (height - origin) / pitch;
      for (int i = 0; i <= lastRow; ++i) {
        const int y = origin + i * pitch;
        buffer.FillRect({0, y, width, y + LineWidth}, FColor);
        FChanged.Add({0, y, width, y + LineWidth});
      }
      const int lastColumn = (width - origin) / pitch;
      for (int i = 0; i <= lastColumn; ++i) {
        const int x = origin + i * pitch;
        buffer.FillRect({x, 0, x + LineWidth, height}, FColor);
        FChanged.Add({x, 0, x + LineWidth, height});
      }
    }
    FLines.Drawn(width, height, pitch, origin, FColor);
  }

  const int pitch = FCubeSize;
  const int origin = FOffset;
  const auto row = static_cast<int>(random.Random(static_cast<std::uint32_t>((height - origin) / pitch + 1)));
  const int left = origin + FColumn;
  const int top = origin + row * pitch;
  const TRect cell{left + CellInset, top + CellInset, left + pitch, top + pitch};
  buffer.FillRect(cell, RandomColor(random));
  FChanged.Add(cell);
  FLines.Covered(left, top);

  FColumn += pitch;
  if (width - origin < FColumn) {
    FColumn = 0;
    ++FPassCount;
  }

  presenter.Present(buffer, FChanged);
}

}  // namespace tessellon
