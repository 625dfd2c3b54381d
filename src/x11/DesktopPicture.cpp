#include "DesktopPicture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PixelFormat.h"
#include "WindowImage.h"
#include "XErrors.h"
#include "XHandles.h"

extern char** environ;

namespace tessellon::x11 {

namespace {

constexpr const char* HelperName = "xscreensaver-getimage";
constexpr const char* HelperFolder = "/usr/libexec/xscreensaver/";

// $TESSELLON_GETIMAGE names another helper (empty: none), else the daemon's
// own folder, else $PATH.
std::string FindHelper() {
  if (const char* chosen = std::getenv("TESSELLON_GETIMAGE")) return chosen;
  const std::string inFolder = std::string(HelperFolder) + HelperName;
  if (access(inFolder.c_str(), X_OK) == 0) return inFolder;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + HelperName;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

enum class THelperResult { Done, Failed, Stopped };

// Runs the helper and waits for it, at most HelperTimeoutMs, watching stopFd.
THelperResult RunHelper(const std::string& helper, Window window, Pixmap pixmap, int stopFd) {
  char windowArg[32], pixmapArg[32];
  std::snprintf(windowArg, sizeof windowArg, "0x%lx", window);
  std::snprintf(pixmapArg, sizeof pixmapArg, "0x%lx", pixmap);
  char* argv[] = {const_cast<char*>(helper.c_str()), windowArg, pixmapArg, nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The helper starts with SIGPIPE at its default, not ignored as here.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int failed = posix_spawn(&child, helper.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return THelperResult::Failed;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HelperTimeoutMs);
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? THelperResult::Done : THelperResult::Failed;
    const bool late = std::chrono::steady_clock::now() >= deadline;
    pollfd stop{stopFd, POLLIN, 0};
    const bool stopped = poll(&stop, 1, late ? 0 : 20) > 0;
    if (late || stopped) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return stopped ? THelperResult::Stopped : THelperResult::Failed;
    }
  }
}

// Reads the width x height area at (x, y) of drawable (in the visual's
// format) into the buffer at (left, top), a band of rows at a time, so a
// large screen is never held twice in memory.
bool ReadDrawable(Display* display, Drawable drawable, const Visual& visual, int x, int y, int width, int height,
                  TPixelBuffer& buffer, int left = 0, int top = 0) {
  constexpr int BandBytes = 4 << 20;
  const int band = std::max(1, BandBytes / (4 * std::max(width, 1)));
  for (int row = 0; row < height; row += band) {
    const int rows = std::min(band, height - row);
    TErrorTrap trap(display);
    XImage* fetched = XGetImage(display, drawable, x, y + row, static_cast<unsigned>(width),
                                static_cast<unsigned>(rows), AllPlanes, ZPixmap);
    if (trap.Sync() != 0 || !fetched) {
      if (fetched) XDestroyImage(fetched);
      return false;
    }
    const TImage image = FetchedImage(fetched);
    const TPixelLayout layout = LayoutOf(*image, visual);
    if (visual.c_class != TrueColor || !CheckLayout(layout).empty()) return false;
    TPixelCodec(layout).Read(reinterpret_cast<const std::uint8_t*>(image->data), image->bytes_per_line, width, rows,
                             buffer, left, top + row);
  }
  return true;
}

// What the screen shows where the window is (or would be, before it is mapped).
bool ReadRoot(Display* display, Window window, TPixelBuffer& buffer) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XWindowAttributes root{};
  if (!XGetWindowAttributes(display, attributes.root, &root)) return false;
  int originX = 0, originY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &originX, &originY, &child);
  const int left = std::max(originX, 0), top = std::max(originY, 0);
  const int right = std::min(originX + buffer.Width(), root.width);
  const int bottom = std::min(originY + buffer.Height(), root.height);
  return right > left && bottom > top &&
         ReadDrawable(display, attributes.root, *root.visual, left, top, right - left, bottom - top, buffer,
                      left - originX, top - originY);
}

}  // namespace

bool ReadDesktopPicture(Display* display, Window window, TPictureSource source, int stopFd, TPixelBuffer& buffer) {
  buffer.FillRect({0, 0, buffer.Width(), buffer.Height()}, 0);  // black where no picture reaches
  if (buffer.Width() == 0 || buffer.Height() == 0) return true;

  if (source == TPictureSource::Helper) {
    const std::string helper = FindHelper();
    XWindowAttributes attributes{};
    if (!helper.empty() && XGetWindowAttributes(display, window, &attributes)) {
      const TPixmap pixmap(display, XCreatePixmap(display, window, static_cast<unsigned>(buffer.Width()),
                                                  static_cast<unsigned>(buffer.Height()),
                                                  static_cast<unsigned>(attributes.depth)));
      {
        const TGC gc(display, pixmap.Get());
        XSetForeground(display, gc.Get(), BlackPixelOfScreen(attributes.screen));
        XFillRectangle(display, pixmap.Get(), gc.Get(), 0, 0, static_cast<unsigned>(buffer.Width()),
                       static_cast<unsigned>(buffer.Height()));
      }
      XSync(display, False);  // the helper's connection must find the pixmap
      const THelperResult result = RunHelper(helper, window, pixmap.Get(), stopFd);
      if (result == THelperResult::Stopped) return false;
      if (result == THelperResult::Done &&
          ReadDrawable(display, pixmap.Get(), *attributes.visual, 0, 0, buffer.Width(), buffer.Height(), buffer))
        return true;
    }
  }
  if (!ReadRoot(display, window, buffer)) buffer.FillRect({0, 0, buffer.Width(), buffer.Height()}, 0);
  return true;
}

}  // namespace tessellon::x11
