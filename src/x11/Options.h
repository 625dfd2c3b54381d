#pragma once
// The module's command line, by the conventions of XScreenSaver modules: one or
// two dashes, a window to draw into, and the saver's two choices by name.
#include <cstdint>
#include <string>
#include <vector>

namespace tessellon::x11 {

enum class TTarget : std::uint8_t {
  Default,   // $XSCREENSAVER_WINDOW when set, else a window of its own
  Window,    // -window: a window of its own, whatever the environment says
  Root,      // -root: $XSCREENSAVER_WINDOW, the virtual root or the root window
  WindowId,  // -window-id ID
};

struct TModuleOptions {
  TTarget Target = TTarget::Default;
  unsigned long WindowId = 0;
  bool Fullscreen = false;
  std::int32_t Speed = 1;  // index into the saver's speed table
  std::int32_t Size = 1;   // index into the saver's size table
  std::string Display;     // empty: $DISPLAY
  bool UseShm = true;      // -no-shm copies with XPutImage even on a local display
  bool Help = false;
  bool Version = false;   // -version: print the product and its version
  std::string Error;       // not empty: the command line was refused, for this reason
};

TModuleOptions ParseModuleOptions(const std::vector<std::string>& args);

// A window id as the daemon and users write it: decimal or 0x hex, not 0.
bool ParseWindowId(const std::string& text, unsigned long& id);

extern const char* const UsageText;

}  // namespace tessellon::x11
