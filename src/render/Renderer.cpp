/*
 * Runs the saver's painter without a window and hands the frames to a sink. Render stretches the
 * picture into one buffer, which every step then paints over, and passes that same buffer to the
 * sink at step 0 and after each job.Every steps. One random generator, seeded once, serves both
 * the cube size and the painting, so the order of its draws decides what the frames show.
 */
#include "Renderer.h"

#include <algorithm>

#include "CubePainter.h"
#include "OffscreenHosts.h"
#include "PreviewPainter.h"
#include "Random.h"
#include "SaverTables.h"

namespace tessellon::render {

namespace {

constexpr int PreviewInterval = 100;

// The source range [first, last) under target pixel i of count, from size.
void Span(int i, int count, int size, int& first, int& last) {
  first = static_cast<int>(static_cast<std::int64_t>(i) * size / count);
  // Shrinking 5 pixels to 2 gives the ranges 0 to 2 and 2 to 5, without gap or overlap. Enlarging
  // 2 to 4 would give pixel 0 an empty range, and the mean a division by zero, so at least one
  // source pixel is taken.
  last = std::max(first + 1, static_cast<int>(static_cast<std::int64_t>(i + 1) * size / count));
}

}  // namespace

int StepInterval(const TRenderJob& job) { return job.Preview ? PreviewInterval : SpeedToInterval(job.Speed); }

void StretchPicture(const TPixelBuffer& from, TPixelBuffer& to) {
  const int width = to.Width();
  const int height = to.Height();
  if (width == from.Width() && height == from.Height()) {
    std::copy_n(from.Pixels(), static_cast<std::size_t>(width) * height, to.Pixels());
    return;
  }
  for (int y = 0; y < height; ++y) {
    int top = 0;
    int bottom = 0;
    Span(y, height, from.Height(), top, bottom);
    for (int x = 0; x < width; ++x) {
      int left = 0;
      int right = 0;
      Span(x, width, from.Width(), left, right);
      std::uint64_t red = 0;
      std::uint64_t green = 0;
      std::uint64_t blue = 0;
      for (int sy = top; sy < bottom; ++sy) {
        for (int sx = left; sx < right; ++sx) {
          const std::uint32_t pixel = from.Pixel(sx, sy);
          red += (pixel >> 16) & 0xFF;
          green += (pixel >> 8) & 0xFF;
          blue += pixel & 0xFF;
        }
      }
      const std::uint64_t count = static_cast<std::uint64_t>(bottom - top) * (right - left);
      // Adding half the count rounds to the nearest value: a sum of 5 over 2 pixels gives 3, not
      // 2.
      const auto mean = [count](std::uint64_t sum) { return static_cast<std::uint32_t>((sum + count / 2) / count); };
      to.Pixels()[static_cast<std::size_t>(y) * width + x] = (mean(red) << 16) | (mean(green) << 8) | mean(blue);
    }
  }
}

void Render(const TPixelBuffer& picture, const TRenderJob& job, TFrameSink& sink,
            const std::function<void(std::int64_t)>& progress) {
  TPixelBuffer buffer;
  buffer.Allocate(job.Width, job.Height);
  StretchPicture(picture, buffer);

  // As a shell starts: seed once, then the cube size (a draw for "random").
  TProgramRandom random;
  random.Randomize(job.Seed);
  TCubePainter painter;
  painter.FCubeSize = job.Preview ? SizeToPreviewCubeSize(job.Size, random) : SizeToCubeSize(job.Size, random);
  TNoPresenter presenter;
  TAlwaysVisibleHost host;

  const std::int64_t interval = StepInterval(job);
  std::int64_t kept = 0;
  const auto timestamp = [&](std::int64_t frame) {
    // Computed from the frame's number, not added up, so rounding does not build up: at 30 frames
    // a second the times are 0, 33, 66, 100 ms. At the saver's pace, a preview with Every 3 gives
    // 0, 300, 600.
    return job.Fps > 0 ? frame * 1000 / job.Fps : frame * job.Every * interval;
  };
  sink.Frame(buffer, 0, timestamp(kept++));
  for (std::int64_t step = 1; step <= job.Steps; ++step) {
    if (job.Preview) PreviewTick(painter, buffer, host, random);
    else painter.DrawStep(buffer, job.Size, random, presenter);
    if (step % job.Every == 0) sink.Frame(buffer, step, timestamp(kept++));
    if (progress) progress(step);
  }
  // kept is now the number of frames, so this is when the next one would start, and the last frame
  // is shown as long as the others. With 10 steps and Every 3, the frames are steps 0, 3, 6 and 9,
  // and the end is timestamp(4).
  sink.Finish(timestamp(kept));
}

}  // namespace tessellon::render
