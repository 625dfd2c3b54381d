// Another client as the module meets them: "argb" makes a depth-32 TrueColor
// window in an opaque colour (as compositing desktops make them) and answers
// each line on stdin with the number of its pixels that are not opaque;
// "input-only" makes a window that nothing can draw in; "keys" makes a window
// that takes the input focus and answers each line on stdin with the key
// presses and releases it has received ("PRESSES RELEASES") (each printing
// its id); "grab" grabs the server (printing "grabbed"); "grab-input" grabs
// the keyboard and the pointer (printing "grabbed"), and with MS lets them go
// MS milliseconds after another client's first window appears (printing
// "released"). Each holds on until the end of stdin.
//
//   x11_peer argb|input-only|keys LEFT TOP WIDTH HEIGHT
//   x11_peer grab
//   x11_peer grab-input [MS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Holds the keyboard and pointer grabs; with releaseMs >= 0 lets them go that
// long after the first window another client makes.
int GrabInput(Display* display, int releaseMs) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  if (XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess ||
      XGrabPointer(display, root, False, PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
          GrabSuccess) {
    std::fprintf(stderr, "x11_peer: the grabs are held already\n");
    return 1;
  }
  XSync(display, False);
  std::printf("grabbed\n");
  std::fflush(stdout);
  bool held = true;
  int timeout = -1;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && held && releaseMs >= 0 && timeout < 0) timeout = releaseMs;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    if (poll(fds, 2, timeout) == 0 && held) {
      XUngrabKeyboard(display, CurrentTime);
      XUngrabPointer(display, CurrentTime);
      XSync(display, False);
      held = false;
      timeout = -1;
      std::printf("released\n");
      std::fflush(stdout);
    }
    char byte;
    if (fds[0].revents && read(STDIN_FILENO, &byte, 1) <= 0) break;
  }
  XCloseDisplay(display);
  return 0;
}

// A window with the input focus that counts the key events it receives.
int LogKeys(Display* display, Window window) {
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  unsigned long presses = 0, releases = 0;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      presses += event.type == KeyPress;
      releases += event.type == KeyRelease;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    poll(fds, 2, -1);
    if (!fds[0].revents) continue;
    char byte;
    if (read(STDIN_FILENO, &byte, 1) <= 0) break;
    if (byte != '\n') continue;
    XSync(display, False);  // what the server sent so far is counted
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      presses += event.type == KeyPress;
      releases += event.type == KeyRelease;
    }
    std::printf("%lu %lu\n", presses, releases);
    std::fflush(stdout);
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool grab = argc == 2 && std::strcmp(argv[1], "grab") == 0;
  const bool grabInput = (argc == 2 || argc == 3) && std::strcmp(argv[1], "grab-input") == 0;
  if (!grab && !grabInput &&
      (argc != 6 || (std::strcmp(argv[1], "argb") != 0 && std::strcmp(argv[1], "input-only") != 0 &&
                     std::strcmp(argv[1], "keys") != 0))) {
    std::fprintf(stderr,
                 "usage: x11_peer argb|input-only|keys LEFT TOP WIDTH HEIGHT\n       x11_peer grab\n"
                 "       x11_peer grab-input [MS]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_peer: cannot open the display\n");
    return 1;
  }
  if (grabInput) return GrabInput(display, argc == 3 ? std::atoi(argv[2]) : -1);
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
  } else if (argv[1][0] == 'k') {
    attributes.background_pixel = 0x80C040;
    window = XCreateWindow(display, root, left, top, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWOverrideRedirect, &attributes);
  } else {
    window = XCreateWindow(display, root, left, top, width, height, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect,
                           &attributes);
  }
  XStoreName(display, window, "x11_peer");
  XMapRaised(display, window);
  XSync(display, False);
  if (argv[1][0] == 'k') return LogKeys(display, window);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  while (read(STDIN_FILENO, &byte, 1) > 0) {
    if (byte != '\n' || argv[1][0] != 'a') continue;
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    unsigned long translucent = 0;
    for (unsigned y = 0; image && y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        translucent += (XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) >> 24) != 0xFF;
    if (image) XDestroyImage(image);
    std::printf("%lu\n", translucent);
    std::fflush(stdout);
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
