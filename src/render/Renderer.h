#pragma once
// The renderer proper: the core's painters stepped over a picture, each kept
// step handed to a sink as a frame with its time in the animation.
#include <cstdint>
#include <functional>

#include "PixelBuffer.h"

namespace tessellon::render {

struct TRenderJob {
  int Width = 0;  // the output's size
  int Height = 0;
  bool Preview = false;  // the preview painter, one step per 100 ms
  std::int32_t Speed = 1;
  std::int32_t Size = 1;
  std::uint32_t Seed = 1;
  std::int64_t Steps = 0;
  std::int64_t Every = 1;  // keep steps 0, Every, 2 Every, ... up to Steps
  int Fps = 0;             // 0: each frame lasts as long as the saver shows it
};

class TFrameSink {
 public:
  virtual ~TFrameSink() = default;
  // The buffer after step steps; shown from timestamp (ms) on.
  virtual void Frame(const TPixelBuffer& frame, std::int64_t step, std::int64_t timestamp) = 0;
  // After the last frame: the animation ends at endTimestamp.
  virtual void Finish(std::int64_t endTimestamp) = 0;
};

// Milliseconds from one painter step to the next: the speed's interval, or
// the preview's 100 ms.
int StepInterval(const TRenderJob& job);

// from stretched (or shrunk) to to's size, each pixel the mean of the source
// pixels under it; a plain copy at the same size.
void StretchPicture(const TPixelBuffer& from, TPixelBuffer& to);

// progress(step) is called after each step.
void Render(const TPixelBuffer& picture, const TRenderJob& job, TFrameSink& sink,
            const std::function<void(std::int64_t)>& progress = {});

}  // namespace tessellon::render
