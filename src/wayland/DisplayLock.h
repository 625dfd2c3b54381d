#pragma once
// One saver per Wayland display: an advisory lock on a file in the runtime
// folder, named after the display. The kernel drops it with the process,
// however that ends (a signal and SIGKILL included), so it never goes stale.
#include <string>

#include "FileDescriptor.h"

namespace tessellon::wayland {

// The lock file's name in the runtime folder `runtime` for a display as
// $WAYLAND_DISPLAY names it (empty: wayland-0): "tessellon-wayland-NAME.lock",
// a socket of that folder named by its full path as by its name, other
// slashes as underscores. Empty without a runtime folder.
std::string DisplayLockName(const std::string& display, const std::string& runtime);

class TDisplayLock {
 public:
  // Takes the lock for the display the environment names. False only when
  // another process holds it; where no lock file can be had the saver runs
  // unguarded, since a missing runtime folder is no reason not to cover.
  bool Take();

 private:
  posix::TFd FFd;
};

}  // namespace tessellon::wayland
