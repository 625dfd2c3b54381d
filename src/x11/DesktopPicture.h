#pragma once
// The picture the cubes cover: the standard helper's (which honours the user's
// choice of desktop grabs, images or colour bars), else the root window's
// contents, else black.
#include <X11/Xlib.h>

#include "WindowImage.h"

namespace tessellon::x11 {

enum class TPictureSource {
  Helper,  // xscreensaver-getimage for the window, then the root window
  Root,    // the screen's contents, as copied before our own window was mapped
};

// The screen as the module first found it, kept on the server (a pixmap of the
// root's depth): the picture of its own windows and of the root, at any later
// size too, so that it never reads back its own frames.
struct TScreenCopy {
  Pixmap Picture = 0;
  int Width = 0;
  int Height = 0;
};

// How long the helper may take before it is killed and the root serves.
inline constexpr int HelperTimeoutMs = 10000;

enum class TPictureRead {
  Read,   // the picture is in the buffer
  Shown,  // ... and the window shows it already
};

// Fills the image's buffer (the window's size) with the picture for window,
// each pixel written once. The root's contents come from copy when there is
// one (black where it does not reach), else from the root itself.
TPictureRead ReadDesktopPicture(Display* display, Window window, TPictureSource source, TWindowImage& image,
                                const TScreenCopy* copy = nullptr);

}  // namespace tessellon::x11
