#include "DisplayLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tessellon::wayland {

std::string DisplayLockName(const std::string& display, const std::string& runtime) {
  std::string name = display.empty() ? "wayland-0" : display;
  if (runtime.empty()) return {};  // nowhere to put the lock
  // A socket in the runtime folder by its full path is the same display as by its name.
  const std::string folder = runtime + "/";
  if (name.starts_with(folder) && name.find('/', folder.size()) == std::string::npos) name.erase(0, folder.size());
  std::replace(name.begin(), name.end(), '/', '_');
  return "tessellon-wayland-" + name + ".lock";
}

bool TDisplayLock::Take() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if (socket && *socket) return true;  // handed a connection: no display to name
  const std::string name = DisplayLockName(display ? display : "", runtime ? runtime : "");
  if (name.empty()) return true;
  FFd = posix::TFd(open((std::string(runtime) + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!FFd) return true;
  if (flock(FFd.Get(), LOCK_EX | LOCK_NB) == 0) return true;
  const bool held = errno == EWOULDBLOCK;
  FFd = posix::TFd();
  return !held;
}

}  // namespace tessellon::wayland
