/*
 * Turns the command line into TWaylandOptions and holds the help text. The options common to the
 * savers are left to posix::ParseSaverOptions, which is given a callback for -background, the one
 * option handled here.
 */
#include "Options.h"

#include "SaverOptions.h"

namespace tessellon::wayland {

// The parser does not read this text, so a change to the accepted backgrounds must be made in both
// places.
const char* const UsageText =
    "usage: tessellon-wayland [-speed fast|regular|slow|really-slow]\n"
    "                         [-size large|regular|small|random]\n"
    "                         [-background desktop|black]\n"
    "\n"
    "Covers every output of a Wayland desktop with its own picture and lays a\n"
    "grid of coloured cubes over it, one cube per step. Any key, or a pointer\n"
    "movement of 3 pixels or more on both axes, ends it.\n"
    "\n"
    "  -speed S        one cube every 150 ms, 300 ms, 1 s or 4 s (default regular)\n"
    "  -size S         cubes of 128, 68 or 34 pixels, or a random one of these at\n"
    "                  every flood (default regular)\n"
    "  -background B   the outputs' own picture (default desktop) or black\n"
    "  -h, -help       show this text\n"
    "  -version        show the version\n"
    "\n"
    "Every option may also be given with two dashes (--speed).\n";

TWaylandOptions ParseWaylandOptions(const std::vector<std::string>& args) {
  TWaylandOptions options;
  posix::ParseSaverOptions(
      args, options,
      [&options](const std::string& name, const std::string& arg, const auto& value, std::string& error) {
        // False says that the name is not handled here; true claims it, even when error is set.
        // The comparison is exact, so "Black" is refused, and a refused value leaves
        // BlackBackground as it was.
        if (name != "-background") return false;
        std::string text;
        if (!value(text)) error = arg + " needs a value";
        else if (text != "desktop" && text != "black") error = "bad background \"" + text + "\"";
        else options.BlackBackground = text == "black";
        return true;
      });
  return options;
}

}  // namespace tessellon::wayland
