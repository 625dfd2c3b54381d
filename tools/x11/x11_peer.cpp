// Another client as the module meets them: "argb" makes a depth-32 TrueColor
// window in an opaque colour (as compositing desktops make them) and answers
// each line on stdin with the number of its pixels that are not opaque;
// "input-only" makes a window that nothing can draw in (each printing its
// id); "grab" grabs the server (printing "grabbed"). Each holds on until the
// end of stdin.
//
//   x11_peer argb|input-only LEFT TOP WIDTH HEIGHT
//   x11_peer grab
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool grab = argc == 2 && std::strcmp(argv[1], "grab") == 0;
  if (!grab && (argc != 6 || (std::strcmp(argv[1], "argb") != 0 && std::strcmp(argv[1], "input-only") != 0))) {
    std::fprintf(stderr, "usage: x11_peer argb|input-only LEFT TOP WIDTH HEIGHT\n       x11_peer grab\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_peer: cannot open the display\n");
    return 1;
  }
  char byte;
  if (grab) {
    XGrabServer(display);
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    XUngrabServer(display);
    XCloseDisplay(display);
    return 0;
  }
  const int left = std::atoi(argv[2]), top = std::atoi(argv[3]);
  const auto width = static_cast<unsigned>(std::atoi(argv[4])), height = static_cast<unsigned>(std::atoi(argv[5]));
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  Window window = 0;
  if (argv[1][0] == 'a') {
    XVisualInfo info{};
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info)) {
      std::fprintf(stderr, "x11_peer: no depth-32 TrueColor visual\n");
      return 1;
    }
    attributes.colormap = XCreateColormap(display, root, info.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0xFF000000 | 0x3070B0;  // opaque blue
    window = XCreateWindow(display, root, left, top, width, height, 0, 32, InputOutput, info.visual,
                           CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect, &attributes);
  } else {
    window = XCreateWindow(display, root, left, top, width, height, 0, 0, InputOnly, CopyFromParent,
                           CWOverrideRedirect, &attributes);
  }
  XStoreName(display, window, "x11_peer");
  XMapRaised(display, window);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  while (read(STDIN_FILENO, &byte, 1) > 0) {
    if (byte != '\n' || argv[1][0] != 'a') continue;
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    unsigned long translucent = 0;
    for (unsigned y = 0; image && y < height; ++y)
      for (unsigned x = 0; x < width; ++x) translucent += (XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) >> 24) != 0xFF;
    if (image) XDestroyImage(image);
    std::printf("%lu\n", translucent);
    std::fflush(stdout);
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
