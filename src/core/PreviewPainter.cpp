#include "PreviewPainter.h"

#include "SaverTables.h"

namespace tessellon {

namespace {

constexpr int LineWidth = 2;
constexpr int CellInset = LineWidth - 1;  // a cell covers the second pixel of its lines

}  // namespace

bool PreviewTick(TCubePainter& painter, TPixelBuffer& buffer, TPreviewHost& host, TRandomSource& random) {
  if (!host.IsVisible()) return false;
  // The tables never give a pitch below 1; one would divide by zero here.
  if (painter.FCubeSize < 1) painter.FCubeSize = DefaultPreviewCubeSize;

  const int width = buffer.Width();
  const int height = buffer.Height();
  const int pitch = painter.FCubeSize;
  const int lastRow = height / pitch;
  const int lastColumn = width / pitch;

  if (painter.FColumn == 0) {
    painter.FColor = RandomColor(random);  // every pass its own line colour
    for (int i = 0; i <= lastRow; ++i) buffer.FillRect({0, i * pitch, width, i * pitch + LineWidth}, painter.FColor);
    for (int i = 0; i <= lastColumn; ++i)
      buffer.FillRect({i * pitch, 0, i * pitch + LineWidth, height}, painter.FColor);
  }

  const auto row = static_cast<int>(random.Random(static_cast<std::uint32_t>(lastRow + 1)));
  const int left = painter.FColumn;
  const int top = row * pitch;
  buffer.FillRect({left + CellInset, top + CellInset, left + pitch, top + pitch}, RandomColor(random));

  painter.FColumn += pitch;
  if (width < painter.FColumn) painter.FColumn = 0;

  // A host hidden while the cell was painted gets no copy.
  if (!host.IsVisible()) return false;
  host.Copy(buffer);
  return true;
}

void RunPreviewLoop(TCubePainter& painter, TPixelBuffer& buffer, TPreviewHost& host, TRandomSource& random) {
  while (PreviewTick(painter, buffer, host, random)) host.Pause();
}

}  // namespace tessellon
