#pragma once
// The module's command line, by the conventions of XScreenSaver modules: one or
// two dashes, a window to draw into, and the saver's two choices by name.
#include <cstdint>
#include <string>
#include <vector>

#include "SaverOptions.h"

namespace tessellon::x11 {

enum class TTarget : std::uint8_t {
  Default,   // $XSCREENSAVER_WINDOW when set, else a window of its own
  Window,    // -window: a window of its own, whatever the environment says
  Root,      // -root: $XSCREENSAVER_WINDOW, the virtual root or the root window
  WindowId,  // -window-id ID
};

// With the choices every saver command line holds (speed, size, help,
// version, the refusal).
struct TModuleOptions : posix::TSaverOptions {
  TTarget Target = TTarget::Default;
  unsigned long WindowId = 0;
  bool Fullscreen = false;
  std::string Display;  // empty: $DISPLAY
  bool UseShm = true;   // -no-shm copies with XPutImage even on a local display
};

TModuleOptions ParseModuleOptions(const std::vector<std::string>& args);

// A window id as the daemon and users write it: decimal or 0x hex, not 0.
bool ParseWindowId(const std::string& text, unsigned long& id);

extern const char* const UsageText;

}  // namespace tessellon::x11
