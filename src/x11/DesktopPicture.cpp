#include "DesktopPicture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HelperProcess.h"
#include "PixelFormat.h"
#include "WindowImage.h"
#include "XErrors.h"
#include "XHandles.h"

namespace tessellon::x11 {

namespace {

constexpr const char* HelperName = "xscreensaver-getimage";
constexpr const char* HelperFolder = "/usr/libexec/xscreensaver/";

// $TESSELLON_GETIMAGE names another helper (empty: none), else the daemon's
// own folder, else $PATH.
std::string FindHelper() {
  if (const char* chosen = std::getenv("TESSELLON_GETIMAGE")) return chosen;
  std::string inFolder = std::string(HelperFolder) + HelperName;
  if (access(inFolder.c_str(), X_OK) == 0) return inFolder;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + HelperName;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Runs the helper for window, drawing on target, at most HelperTimeoutMs; a
// stop signal meanwhile ends its group with the module.
posix::THelperResult RunHelper(const std::string& helper, Window window, Drawable target) {
  char windowArg[32], pixmapArg[32];
  std::snprintf(windowArg, sizeof windowArg, "0x%lx", window);
  std::snprintf(pixmapArg, sizeof pixmapArg, "0x%lx", target);
  char* argv[] = {const_cast<char*>(helper.c_str()), windowArg, pixmapArg, nullptr};
  return posix::RunHelper(argv, std::chrono::milliseconds(HelperTimeoutMs));
}

// Reads the width x height area at (x, y) of drawable (in the visual's
// format) into the buffer at (left, top) through XGetImage, a band of rows
// at a time.
bool ReadDrawable(Display* display, Drawable drawable, const Visual& visual, int x, int y, int width, int height,
                  TPixelBuffer& buffer, int left = 0, int top = 0) {
  const int band = std::max(1, ReadBandBytes / (4 * std::max(width, 1)));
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

// Black around inner, where no picture reaches.
void FillAround(TPixelBuffer& buffer, const TRect& inner) {
  const int width = buffer.Width(), height = buffer.Height();
  buffer.FillRect({0, 0, width, inner.Top}, 0);
  buffer.FillRect({0, inner.Bottom, width, height}, 0);
  buffer.FillRect({0, inner.Top, inner.Left, inner.Bottom}, 0);
  buffer.FillRect({inner.Right, inner.Top, width, inner.Bottom}, 0);
}

// What the screen shows where the window is (or would be, before it is
// mapped), read from copy or from the root itself, black where that does not
// reach; false when none of it can be read.
bool ReadRoot(Display* display, Window window, TWindowImage& image, const TScreenCopy* copy) {
  TPixelBuffer& buffer = image.Buffer();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XWindowAttributes root{};
  if (!XGetWindowAttributes(display, attributes.root, &root)) return false;
  const Drawable from = copy ? copy->Picture : attributes.root;
  const int fromWidth = copy ? copy->Width : root.width, fromHeight = copy ? copy->Height : root.height;
  int originX = 0, originY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &originX, &originY, &child);
  const int left = std::max(originX, 0), top = std::max(originY, 0);
  const int right = std::min(originX + buffer.Width(), fromWidth);
  const int bottom = std::min(originY + buffer.Height(), fromHeight);
  if (right <= left || bottom <= top) return false;
  FillAround(buffer, {left - originX, top - originY, right - originX, bottom - originY});
  const bool whole =
      left == originX && top == originY && right - left == buffer.Width() && bottom - top == buffer.Height();
  return (whole && image.ReadShared(from, *root.visual, root.depth, left, top)) ||
         ReadDrawable(display, from, *root.visual, left, top, right - left, bottom - top, buffer, left - originX,
                      top - originY);
}

// True when nothing can cover the window: a child of the root, viewable,
// wholly on the screen, with no viewable window above it (the daemon's own
// window). What it shows is then the picture, which can be read back from it.
bool Uncovered(Display* display, Window window, const XWindowAttributes& attributes) {
  if (attributes.map_state != IsViewable || attributes.x < 0 || attributes.y < 0 ||
      attributes.x + attributes.width + 2 * attributes.border_width > WidthOfScreen(attributes.screen) ||
      attributes.y + attributes.height + 2 * attributes.border_width > HeightOfScreen(attributes.screen))
    return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, attributes.root, &root, &parent, &children, &count)) return false;
  constexpr unsigned MostAbove = 8;  // a desktop's many windows are below the daemon's
  unsigned at = count;
  for (unsigned i = 0; i < count; ++i)
    if (children[i] == window) at = i;
  bool uncovered = at < count && count - at - 1 <= MostAbove;
  for (unsigned i = at + 1; uncovered && i < count; ++i) {
    XWindowAttributes above{};
    uncovered = XGetWindowAttributes(display, children[i], &above) && above.map_state != IsViewable;
  }
  if (children) XFree(children);
  return uncovered;
}

}  // namespace

TPictureRead ReadDesktopPicture(Display* display, Window window, TPictureSource source, TWindowImage& image,
                                const TScreenCopy* copy) {
  TPixelBuffer& buffer = image.Buffer();
  if (buffer.Width() == 0 || buffer.Height() == 0) return TPictureRead::Read;

  if (source == TPictureSource::Helper) {
    const std::string helper = FindHelper();
    XWindowAttributes attributes{};
    if (!helper.empty() && XGetWindowAttributes(display, window, &attributes)) {
      // A window nothing can cover takes the picture itself, as the bundled
      // modules have it: on the screen the moment the helper is done. Any
      // other gets it on a pixmap, not cleared: the helper draws all of it
      // when it succeeds, and it is not read otherwise.
      const bool onWindow = Uncovered(display, window, attributes);
      TPixmap pixmap;
      if (!onWindow) {
        pixmap = TPixmap(
            display, XCreatePixmap(display, window, static_cast<unsigned>(buffer.Width()),
                                   static_cast<unsigned>(buffer.Height()), static_cast<unsigned>(attributes.depth)));
        XSync(display, False);  // the helper's connection must find the pixmap
      }
      const Drawable target = onWindow ? window : pixmap.Get();
      if (RunHelper(helper, window, target) == posix::THelperResult::Done &&
          (image.ReadShared(target, *attributes.visual, attributes.depth, 0, 0) ||
           ReadDrawable(display, target, *attributes.visual, 0, 0, buffer.Width(), buffer.Height(), buffer)))
        return onWindow ? TPictureRead::Shown : TPictureRead::Read;
    }
  }
  if (!ReadRoot(display, window, image, source == TPictureSource::Root ? copy : nullptr))
    buffer.FillRect({0, 0, buffer.Width(), buffer.Height()}, 0);
  return TPictureRead::Read;
}

}  // namespace tessellon::x11
