#pragma once
// The one seeding of the program's generator on X11 and Wayland.

namespace tessellon::posix {

// The test seed in $TESSELLON_SEED when it holds one (a bad value is
// ignored), else the clock mixed with the process id.
void SeedProgramRandom();

}  // namespace tessellon::posix
