#pragma once
// What the painters draw for when nobody watches: the renderer takes the
// frames out of the buffer between steps, and its tests replay it the same way.
#include "CubePainter.h"
#include "PreviewPainter.h"

namespace tessellon::render {

// Where the frames go: nowhere but the sink, which takes them between steps.
class TNoPresenter final : public TPresenter {
 public:
  void Present(const TPixelBuffer&, const TChangedArea&) override {}
};

// A host window that stays visible: the preview runs until the steps are done.
class TAlwaysVisibleHost final : public TPreviewHost {
 public:
  bool IsVisible() override { return true; }
  void Copy(const TPixelBuffer&) override {}
  void Pause() override {}
};

}  // namespace tessellon::render
