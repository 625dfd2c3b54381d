#pragma once
// The picture the cubes cover: the standard helper's (which honours the user's
// choice of desktop grabs, images or colour bars), else the root window's
// contents, else black.
#include <X11/Xlib.h>

#include "WindowImage.h"

namespace tessellon::x11 {

enum class TPictureSource {
  Helper,  // xscreensaver-getimage for the window, then the root window
  Root,    // the root window's contents (before our own window is mapped)
};

// How long the helper may take before it is killed and the root serves.
inline constexpr int HelperTimeoutMs = 10000;

enum class TPictureRead {
  Read,     // the picture is in the buffer
  Shown,    // ... and the window shows it already
};

// Fills the image's buffer (the window's size) with the picture for window,
// each pixel written once.
TPictureRead ReadDesktopPicture(Display* display, Window window, TPictureSource source, TWindowImage& image);

}  // namespace tessellon::x11
