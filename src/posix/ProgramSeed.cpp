/*
 * Seeds the shared generator from the environment, else from clock and process id.
 */
#include "ProgramSeed.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "Random.h"
#include "Seed.h"

namespace tessellon::posix {

void SeedProgramRandom() {
  if (const char* text = std::getenv(SeedVariable)) {
    // Tests the optional, not the number, so a seed of 0 counts.
    if (const auto seed = ParseSeed(text)) {
      ProgramRandom().Randomize(*seed);
      return;
    }
  }
  // Only the low 32 bits survive the cast; the process id affects their upper half.
  ProgramRandom().Randomize(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                                       (static_cast<long long>(getpid()) << 16)));
}

}  // namespace tessellon::posix
