#pragma once
// The preview's painting loop, against a small host interface so that it runs
// with a fake host natively and with the real host window on Windows.
#include "CubePainter.h"

namespace tessellon {

class TPreviewHost {
 public:
  virtual ~TPreviewHost() = default;
  virtual bool IsVisible() = 0;                       // the host window is (still) visible
  virtual void Copy(const TPixelBuffer& buffer) = 0;  // whole buffer to the host at (0, 0)
  virtual void Pause() = 0;                           // between two ticks of RunPreviewLoop
};

// One tick, if the host is visible: pass start (new line colour each pass,
// 2-pixel lines), one cell inset by 1, advance, visibility test, copy. False
// when the host was found hidden, and the preview is over (no pause asked).
// painter.FCubeSize is set by the caller; painter.FColumn is normally 0.
bool PreviewTick(TCubePainter& painter, TPixelBuffer& buffer, TPreviewHost& host, TRandomSource& random);

// Ticks, each followed by the host's pause, while the host is visible.
void RunPreviewLoop(TCubePainter& painter, TPixelBuffer& buffer, TPreviewHost& host, TRandomSource& random);

}  // namespace tessellon
