#include "Options.h"

#include "SaverOptions.h"

namespace tessellon::wayland {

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
  auto refuse = [&options](std::string reason) {
    options.Error = std::move(reason);
    return options;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string name = posix::OneDash(arg);
    if (name.size() < 2 || name[0] != '-') return refuse("unknown argument \"" + arg + "\"");
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    if (name == "-h" || name == "-help") {
      options.Help = true;
    } else if (name == "-version") {
      options.Version = true;
    } else if (posix::TakeSaverChoice(name, arg, args, i, options.Speed, options.Size, text)) {
      if (!text.empty()) return refuse(text);
    } else if (name == "-background") {
      if (!value(text)) return refuse(arg + " needs a value");
      if (text != "desktop" && text != "black") return refuse("bad background \"" + text + "\"");
      options.BlackBackground = text == "black";
    } else {
      return refuse("unknown option \"" + arg + "\"");
    }
  }
  return options;
}

}  // namespace tessellon::wayland
