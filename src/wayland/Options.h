#pragma once
// The Wayland module's command line: the saver's two choices by name, and
// whether the desktop picture is taken at all. One or two dashes.
#include <cstdint>
#include <string>
#include <vector>

namespace tessellon::wayland {

struct TWaylandOptions {
  std::int32_t Speed = 1;        // index into the saver's speed table
  std::int32_t Size = 1;         // index into the saver's size table
  bool BlackBackground = false;  // -background black: no copy of the outputs
  bool Help = false;
  bool Version = false;
  std::string Error;  // not empty: the command line was refused, for this reason
};

TWaylandOptions ParseWaylandOptions(const std::vector<std::string>& args);

extern const char* const UsageText;

}  // namespace tessellon::wayland
