/*
 * Picks a seed and hands it to the shared generator, returning early when the environment supplies
 * one.
 */
#include "ProgramSeed.h"

#include <windows.h>

#include <cstdint>

#include "Random.h"
#include "Seed.h"

void SeedProgramRandom() {
  char text[16]{};
  const DWORD length = GetEnvironmentVariableA(tessellon::SeedVariable, text, sizeof text);
  // A value over 15 characters returns the size it needs, 16 or more, and fails here.
  if (length > 0 && length < sizeof text) {
    if (const auto seed = tessellon::ParseSeed({text, length})) {
      tessellon::ProgramRandom().Randomize(*seed);
      return;
    }
  }
  LARGE_INTEGER counter{};
  const std::uint32_t seed =
      QueryPerformanceCounter(&counter) ? static_cast<std::uint32_t>(counter.LowPart) : GetTickCount();
  tessellon::ProgramRandom().Randomize(seed);
}
