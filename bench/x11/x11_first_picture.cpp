// Times a module's first picture as the XScreenSaver daemon starts it: a
// black full-screen window marked __SWM_VROOT whose _SCREENSAVER_SCREENSHOT
// property names a pixmap of the desktop (what the screen shows before), the
// program started with $XSCREENSAVER_WINDOW naming it and the daemon's folder
// first on $PATH. The picture is on the screen at the first moment that most
// sampled pixels of the window's middle row and column show the desktop. Prints
// "first_picture_ms=T peak_rss_kib=R" (the peak resident size a second
// later), then ends the program with SIGTERM.
//
// With --own the program makes its own window (no $XSCREENSAVER_WINDOW): the
// window is the first that it maps on the root, and the picture is on the
// screen once that window is mapped and most sampled pixels of its middle row
// and column show the desktop that lay there.
//
//   x11_first_picture [--own] PROGRAM [ARGS...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int SampleStep = 8;       // every 8th pixel of a strip
constexpr double ShownShare = 0.8;  // "most of the screen"
constexpr int TimeoutSeconds = 30;

long PeakRssKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// A strip of the screen read in one request: a whole row or a whole column.
struct TStrip {
  int X, Y, Width, Height;
  std::vector<unsigned long> Expected;  // every SampleStep-th pixel
};

std::vector<unsigned long> Samples(Display* display, Drawable drawable, const TStrip& strip) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, drawable, strip.X, strip.Y, static_cast<unsigned>(strip.Width),
                            static_cast<unsigned>(strip.Height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int i = 0; i < strip.Width * strip.Height; i += SampleStep)
    pixels.push_back(XGetPixel(image, i % strip.Width, i / strip.Width) & 0xFFFFFF);
  XDestroyImage(image);
  return pixels;
}

// The share of sampled pixels of the window that equal the desktop's. One
// request per strip: a detector that makes many requests would wait behind
// every request of the program it watches.
double ShownPart(Display* display, Window window, const std::vector<TStrip>& strips) {
  long same = 0, all = 0;
  for (const TStrip& strip : strips) {
    const std::vector<unsigned long> seen = Samples(display, window, strip);
    for (std::size_t i = 0; i < strip.Expected.size(); ++i, ++all)
      if (i < seen.size() && seen[i] == strip.Expected[i]) ++same;
  }
  return all ? static_cast<double>(same) / static_cast<double>(all) : 0.0;
}

// The strips of a window at (x, y) of the root, width x height, expected
// to show the desktop's pixels there.
std::vector<TStrip> MiddleStrips(Display* display, Drawable desktop, int x, int y, int width, int height) {
  std::vector<TStrip> strips = {{0, height / 2, width, 1, {}}, {width / 2, 0, 1, height, {}}};
  for (TStrip& strip : strips) {
    TStrip onDesktop = strip;
    onDesktop.X += x;
    onDesktop.Y += y;
    strip.Expected = Samples(display, desktop, onDesktop);
  }
  return strips;
}

// A window that goes away under the watcher is only not shown.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const bool own = argc >= 2 && std::strcmp(argv[1], "--own") == 0;
  if (own) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_first_picture [--own] PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_first_picture: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  const auto depth = static_cast<unsigned>(DefaultDepth(display, screen));

  // The daemon's screenshot: what the screen shows now.
  const Pixmap desktop =
      XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height), depth);
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  const GC gc = XCreateGC(display, desktop, GCSubwindowMode, &values);
  XCopyArea(display, root, desktop, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);

  // The middle row and the middle column.
  std::vector<TStrip> strips = MiddleStrips(display, desktop, 0, 0, width, height);

  // The daemon's window (with --own only the pixmap's id serves).
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.override_redirect = True;
  const Window window =
      XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XChangeProperty(display, window, XInternAtom(display, "__SWM_VROOT", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&window), 1);
  XChangeProperty(display, window, XInternAtom(display, "_SCREENSAVER_SCREENSHOT", False), XA_PIXMAP, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
  if (own) {
    XSelectInput(display, root, SubstructureNotifyMask);
    XSetErrorHandler(IgnoreErrors);
  } else {
    XMapRaised(display, window);
  }
  XSync(display, False);
  while (!own && ShownPart(display, window, strips) > 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", window);
  const char* path = std::getenv("PATH");
  const std::string searched = std::string("/usr/libexec/xscreensaver:") + (path ? path : "/usr/bin:/bin");
  const auto started = TClock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (own) unsetenv("XSCREENSAVER_WINDOW");
    else setenv("XSCREENSAVER_WINDOW", id, 1);
    setenv("PATH", searched.c_str(), 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  if (child < 0) {
    std::perror("x11_first_picture: fork");
    return 1;
  }

  double shownMs = -1;
  bool ended = false;
  Window watched = own ? None : window;
  while (TClock::now() - started < std::chrono::seconds(TimeoutSeconds)) {
    while (own && watched == None && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XWindowAttributes attributes{};
      if (event.type == MapNotify && event.xmap.event == root &&
          XGetWindowAttributes(display, event.xmap.window, &attributes)) {
        watched = event.xmap.window;
        strips = MiddleStrips(display, desktop, attributes.x, attributes.y, attributes.width, attributes.height);
      }
    }
    if (own && watched == None) {
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 1);
    }
    const double part = watched == None ? 0.0 : ShownPart(display, watched, strips);
    const auto now = TClock::now();
    if (part >= ShownShare) {
      shownMs = std::chrono::duration<double, std::milli>(now - started).count();
      break;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
  }
  long rss = 0;
  if (!ended) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rss = PeakRssKib(child);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
  }
  XDestroyWindow(display, window);
  XFreeGC(display, gc);
  XFreePixmap(display, desktop);
  XCloseDisplay(display);
  if (shownMs < 0) {
    std::fprintf(stderr, "x11_first_picture: %s showed no desktop picture within %d s\n", argv[1], TimeoutSeconds);
    return 1;
  }
  std::printf("first_picture_ms=%.1f peak_rss_kib=%ld\n", shownMs, rss);
  return 0;
}
