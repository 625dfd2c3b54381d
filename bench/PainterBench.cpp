// Cost of one painter step on full-screen buffers, the copy to the window left out.
#include <benchmark/benchmark.h>

#include "CubePainter.h"
#include "PixelBuffer.h"
#include "Random.h"

namespace {

using namespace tessellon;

class TNoPresenter final : public TPresenter {
 public:
  void Present(const TPixelBuffer& buffer, const TChangedArea&) override { benchmark::DoNotOptimize(buffer.Pixels()); }
};

enum class TStepKind { Running, Cell, PassStart, MendedPassStart, Clear };

void Step(benchmark::State& state, TStepKind kind) {
  const auto width = static_cast<int>(state.range(0));
  const auto height = static_cast<int>(state.range(1));
  const auto cube = static_cast<int>(state.range(2));
  TPixelBuffer buffer;
  buffer.Allocate(width, height);
  TCubePainter painter;
  painter.FCubeSize = cube;
  TProgramRandom random;
  random.Randomize(1);
  TNoPresenter presenter;
  // One whole pass first, so that the next pass start keeps the line colour
  // and mends where this pass's cells covered the lines.
  TCubePainter primed;
  if (kind == TStepKind::MendedPassStart) {
    do painter.DrawStep(buffer, 1, random, presenter);
    while (painter.FColumn != 0);
    primed = painter;
  }
  for (auto _ : state) {
    // clang-format off
    switch (kind) {
      case TStepKind::Running: break;  // the painter's own sequence of steps
      case TStepKind::Cell: painter.FColumn = cube; break;
      case TStepKind::PassStart: painter.FColumn = 0; painter.FPassCount = 4; break;  // new line colour too
      case TStepKind::MendedPassStart: painter = primed; break;  // a copy of some kilobytes, then the step
      case TStepKind::Clear: painter.FColumn = 0; painter.FPassCount = 101; break;
    }
    // clang-format on
    painter.DrawStep(buffer, 1, random, presenter);
    benchmark::ClobberMemory();
  }
  state.counters["px"] = static_cast<double>(width) * height;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "C"});
  for (const int cube : {128, 34}) {
    b->Args({1920, 1080, cube});
    b->Args({7680, 2160, cube});
  }
}

void BM_DrawStep(benchmark::State& state) { Step(state, TStepKind::Running); }
void BM_CellStep(benchmark::State& state) { Step(state, TStepKind::Cell); }
void BM_PassStartStep(benchmark::State& state) { Step(state, TStepKind::PassStart); }
void BM_MendedPassStartStep(benchmark::State& state) { Step(state, TStepKind::MendedPassStart); }
void BM_ClearStep(benchmark::State& state) { Step(state, TStepKind::Clear); }

BENCHMARK(BM_DrawStep)->Apply(Sizes);
BENCHMARK(BM_CellStep)->Apply(Sizes);
BENCHMARK(BM_PassStartStep)->Apply(Sizes);
BENCHMARK(BM_MendedPassStartStep)->Apply(Sizes);
BENCHMARK(BM_ClearStep)->Apply(Sizes);

}  // namespace
