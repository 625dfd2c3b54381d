// The floor for the module's running cost: the least a program can do to
// change one cube's worth of the screen every interval through MIT-SHM. A
// full-screen override-redirect window of the root's visual, one shared image
// of the screen's size; every interval it fills one 124 x 124 square of the
// image at a moving place with a new colour, puts that square into the window
// (XShmPutImage) and waits for the server (XSync), then polls the connection
// for the interval. Ends on SIGTERM or SIGINT, releasing the segment.
//
//   x11_minimal_loop [INTERVAL_MS]   (default 150, the module's Speed fast)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Square = 124;

volatile std::sig_atomic_t Stopped = 0;

void OnStop(int) { Stopped = 1; }

}  // namespace

int main(int argc, char** argv) {
  const int interval = argc > 1 ? std::atoi(argv[1]) : 150;
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "x11_minimal_loop: no display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, depth, InputOutput, visual,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window, "x11_minimal_loop");
  XMapRaised(display, window);
  const GC gc = XCreateGC(display, window, 0, nullptr);

  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "x11_minimal_loop: needs a 32-bit pixel image\n");
    return 1;
  }
  segment.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height), IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    std::perror("x11_minimal_loop: shmget");
    return 1;
  }
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  const bool attached = segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone with the last detach, whatever ends us
  if (!attached) {
    std::fprintf(stderr, "x11_minimal_loop: cannot attach the segment\n");
    return 1;
  }

  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  const int columns = width / Square, rows = height / Square;
  std::uint32_t colour = 0x3060C0;
  for (long tick = 0; !Stopped; ++tick) {
    const int x = static_cast<int>(tick % columns) * Square;
    const int y = static_cast<int>((tick / columns) % rows) * Square;
    colour = colour * 1664525u + 1013904223u;
    for (int row = y; row < y + Square; ++row) {
      auto* pixel = reinterpret_cast<std::uint32_t*>(image->data + static_cast<long>(row) * image->bytes_per_line) + x;
      for (int i = 0; i < Square; ++i) pixel[i] = colour & 0xFFFFFF;
    }
    XShmPutImage(display, window, gc, image, x, y, x, y, Square, Square, False);
    XSync(display, False);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (poll(&connection, 1, interval) > 0)
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
      }
  }

  XShmDetach(display, &segment);
  XSync(display, False);
  shmdt(segment.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return 0;
}
