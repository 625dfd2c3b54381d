// tessellon-render: the saver's frames, exactly as its painters make them,
// into an animated WebP or a folder of PNG files.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "FrameFiles.h"
#include "OutputFile.h"
#include "PngImage.h"
#include "Product.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "Seed.h"

namespace {

using namespace tessellon;
using namespace tessellon::render;

constexpr std::int64_t DefaultSteps = 1000;
constexpr std::uint32_t DefaultSeed = 1;

// Exit status 2 marks a refused command line or seed; main returns 1 once reading, rendering or
// writing has failed.
int Refuse(const std::string& reason) {
  std::fprintf(stderr, "tessellon-render: %s\n%s", reason.c_str(), UsageText);
  return 2;
}

// "step N of M (P%)" on a terminal, rewritten in place when the percentage moves.
class TProgress {
 public:
  // Nothing is shown when stderr is not a terminal. The steps > 0 test also keeps Step from
  // dividing by zero.
  explicit TProgress(std::int64_t steps) : FSteps(steps), FShown(isatty(STDERR_FILENO) && steps > 0) {}
  ~TProgress() {
    // Ends the rewritten line, and only if one was printed. Unwinding runs this before main's
    // handlers, so an error message starts on a line of its own.
    if (FShown && FLast >= 0) std::fputs("\n", stderr);
  }
  void Step(std::int64_t step) {
    if (!FShown) return;
    // Whole percent, rounded down: of 1000 steps, 10 to 19 all give 1, so the line is rewritten
    // once per ten steps. FLast starts at -1 so that 0% counts as a change.
    const std::int64_t percent = step * 100 / FSteps;
    if (percent == FLast) return;
    FLast = percent;
    std::fprintf(stderr, "\rtessellon-render: step %lld of %lld (%lld%%)", static_cast<long long>(step),
                 static_cast<long long>(FSteps), static_cast<long long>(percent));
  }

 private:
  std::int64_t FSteps;
  bool FShown;
  std::int64_t FLast = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const TRenderOptions options = ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.Error.empty()) return Refuse(options.Error);
  if (options.Help) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("%s %s\n", ProductName, TESSELLON_VERSION);
    return 0;
  }
  TRenderJob job;
  job.Preview = options.Preview;
  job.Speed = options.Speed;
  job.Size = options.Size;
  job.Every = options.Every;
  job.Fps = options.Fps;
  // The option wins over the environment variable, and that over the default. A bad value in the
  // variable is refused only when no seed option was given.
  if (options.Seed) {
    job.Seed = *options.Seed;
  } else if (const char* text = std::getenv(SeedVariable)) {
    const auto seed = ParseSeed(text);
    if (!seed) return Refuse(std::string("bad seed \"") + text + "\" in " + SeedVariable + " (0 to 4294967295)");
    job.Seed = *seed;
  } else {
    job.Seed = DefaultSeed;
  }
  // A negative value means not given, and a step count wins over a duration. StepInterval reads
  // job, so speed and preview must be set by now: a preview with Duration 10 gives 10 * 1000 / 100
  // = 100 steps.
  if (options.Steps >= 0) job.Steps = options.Steps;
  else if (options.Duration >= 0) job.Steps = options.Duration * 1000 / StepInterval(job);
  else job.Steps = DefaultSteps;

  // A file size limit (ulimit -f) is then a failed write, reported like a
  // full disk, not a signal that leaves the temporary file behind.
  signal(SIGXFSZ, SIG_IGN);
  try {
    TPixelBuffer picture;
    ReadPng(options.Picture, picture);
    // The picture is read first because a side not given falls back to the picture's own. The
    // limit is checked before the sink is opened.
    job.Width = options.Width > 0 ? options.Width : picture.Width();
    job.Height = options.Height > 0 ? options.Height : picture.Height();
    if (job.Width > MaxSide || job.Height > MaxSide)
      throw TRenderError("the picture is " + std::to_string(picture.Width()) + " x " +
                         std::to_string(picture.Height()) + " pixels, more than the output can hold (" +
                         std::to_string(MaxSide) + " a side): give -geometry");
    const auto sink = OpenFrameSink(options.Output, job.Width, job.Height);
    TProgress progress(job.Steps);
    Render(picture, job, *sink, [&progress](std::int64_t step) { progress.Step(step); });
  } catch (const std::bad_alloc&) {
    std::fputs("tessellon-render: out of memory\n", stderr);
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessellon-render: %s\n", error.what());
    return 1;
  }
  return 0;
}
