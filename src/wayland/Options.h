#pragma once
// The Wayland module's command line: the saver's two choices by name, and
// whether the desktop picture is taken at all. One or two dashes.
#include <cstdint>
#include <string>
#include <vector>

#include "SaverOptions.h"

namespace tessellon::wayland {

// With the choices every saver command line holds (speed, size, help,
// version, the refusal).
struct TWaylandOptions : posix::TSaverOptions {
  bool BlackBackground = false;  // -background black: no copy of the outputs
};

TWaylandOptions ParseWaylandOptions(const std::vector<std::string>& args);

extern const char* const UsageText;

}  // namespace tessellon::wayland
