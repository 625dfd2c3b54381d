#pragma once
// The one seeding of the program's generator, once per run at start-up.

// The test seed in the environment variable TESSELLON_SEED when it holds one
// (a bad value is ignored), else the high-resolution counter's low 32 bits,
// else the tick count.
void SeedProgramRandom();
