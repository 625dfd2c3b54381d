/*
 * Turns the module's arguments into a TModuleOptions and holds the help text. The shared saver
 * parser walks the arguments and hands names to a lambda, which writes its finds into the same
 * options object the parser fills. A bad value comes back through the lambda's error string, while
 * its return value only tells whether the name belongs to the module.
 */
#include "Options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "SaverOptions.h"

namespace tessellon::x11 {

const char* const UsageText =
    "usage: tessellon [-window | -root | -window-id ID] [-fullscreen]\n"
    "                 [-speed fast|regular|slow|really-slow]\n"
    "                 [-size large|regular|small|random] [-display NAME] [-no-shm]\n"
    "\n"
    "Lays a grid of coloured cubes over the desktop picture, one cube per tick.\n"
    "\n"
    "  -window        draw in a window of its own (the default without\n"
    "                 $XSCREENSAVER_WINDOW); any key or a mouse movement of 3\n"
    "                 pixels or more on both axes ends it\n"
    "  -fullscreen    make that window cover the screen, holding the keyboard\n"
    "                 and the pointer (one such window per screen)\n"
    "  -root          draw in the root window (or the window the screen saver\n"
    "                 gives in $XSCREENSAVER_WINDOW)\n"
    "  -window-id ID  draw in the window ID (decimal or 0x hex)\n"
    "  -speed S       one cube every 150 ms, 300 ms, 1 s or 4 s (default regular)\n"
    "  -size S        cubes of 128, 68 or 34 pixels, or a random one of these at\n"
    "                 every flood (default regular)\n"
    "  -display NAME  the X display to use (default $DISPLAY)\n"
    "  -no-shm        copy with XPutImage even when shared memory is offered\n"
    "  -h, -help      show this text\n"
    "  -version       show the version\n"
    "\n"
    "Every option may also be given with two dashes (--root).\n";

// Writes id only on success, so a refused text leaves the caller's value as it was.
bool ParseWindowId(const std::string& text, unsigned long& id) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // A bare "0x" is too short to count as hex, and its x then fails the decimal check below.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  // Digits only: strtoull would also take signs, spaces and a second "0x".
  if (*digits == '\0') return false;
  for (const char* c = digits; *c; ++c)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(*c)) : std::isdigit(static_cast<unsigned char>(*c))))
      return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would refuse
  // a good id.
  errno = 0;
  char* end = nullptr;
  // The base is given outright, so "010" is ten, not octal eight, and "0x1F" arrives here as "1F"
  // and gives 31.
  const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
  // X resource ids are 29 bits; anything wider names no window.
  if (errno != 0 || *end != '\0' || value == 0 || value > 0x1FFFFFFFULL) return false;
  id = static_cast<unsigned long>(value);
  return true;
}

TModuleOptions ParseModuleOptions(const std::vector<std::string>& args) {
  TModuleOptions options;
  // Target options overwrite one another, so the last one given wins; -fullscreen and -no-shm set
  // flags of their own and may stand anywhere.
  posix::ParseSaverOptions(
      args, options,
      [&options](const std::string& name, const std::string& arg, const auto& value, std::string& error) {
        std::string text;
        if (name == "-root") {
          options.Target = TTarget::Root;
        } else if (name == "-window") {
          options.Target = TTarget::Window;
        } else if (name == "-fullscreen") {
          options.Fullscreen = true;
        } else if (name == "-no-shm") {
          options.UseShm = false;
        } else if (name == "-window-id") {
          // Target changes only once the id has parsed, so WindowId is not selected with its unset
          // 0.
          if (!value(text)) error = arg + " needs a window id";
          else if (!ParseWindowId(text, options.WindowId)) error = "bad window id \"" + text + "\"";
          else options.Target = TTarget::WindowId;
        } else if (name == "-display") {
          // An empty name is refused because an empty Display already means $DISPLAY.
          if (!value(text) || text.empty()) error = arg + " needs a display name";
          else options.Display = text;
        } else {
          // False tells the parser that the name is none of the module's own.
          return false;
        }
        return true;
      });
  return options;
}

}  // namespace tessellon::x11
