// A window for the module's tests: a known picture (tiles of colours with no
// black and no component 255) at a given place, its id printed on stdout,
// shown until SIGTERM or the end of stdin.
//
//   x11_host LEFT TOP WIDTH HEIGHT
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace {

// The handler does nothing but set this flag, of the type a signal handler may write; the loop in
// main looks at it and does the cleaning up.
volatile sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

// Fits 8-bit components to the visual's masks: the set bits give a channel's width, the trailing
// zeros its place. With a red mask of 0xF800, 200 becomes 200 >> 3 = 25, then 25 << 11 = 0xC800.
unsigned long Pixel(const Visual& visual, unsigned r, unsigned g, unsigned b) {
  auto place = [](unsigned long mask, unsigned value) {
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return ((static_cast<unsigned long>(value) >> (8 - bits > 0 ? 8 - bits : 0)) << shift) & mask;
  };
  return place(visual.red_mask, r) | place(visual.green_mask, g) | place(visual.blue_mask, b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: x11_host LEFT TOP WIDTH HEIGHT\n");
    return 2;
  }
  const int left = std::atoi(argv[1]), top = std::atoi(argv[2]);
  const unsigned width = static_cast<unsigned>(std::atoi(argv[3])), height = static_cast<unsigned>(std::atoi(argv[4]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_host: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const Window root = RootWindow(display, screen);
  // The depth must match the window's, which is copied from the root, or the server rejects the
  // pixmap as a background.
  const Pixmap picture = XCreatePixmap(display, root, width, height, static_cast<unsigned>(DefaultDepth(display, screen)));
  const GC gc = XCreateGC(display, picture, 0, nullptr);
  constexpr unsigned Tile = 16;
  for (unsigned y = 0; y < height; y += Tile) {
    for (unsigned x = 0; x < width; x += Tile) {
      const unsigned i = x / Tile, j = y / Tile;
      // The remainders keep each component within 40 to 219. Tile (1, 0) gets 63, 40, 51.
      XSetForeground(display, gc, Pixel(*visual, 40 + (i * 23) % 180, 40 + (j * 37) % 180, 40 + ((i + j) * 11) % 180));
      XFillRectangle(display, picture, gc, static_cast<int>(x), static_cast<int>(y), Tile, Tile);
    }
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = picture;  // the server repaints it on its own
  // Keeps a window manager from moving or framing the window, so it stays at the place asked for.
  attributes.override_redirect = True;
  const Window window = XCreateWindow(display, root, left, top, width, height, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
  XStoreName(display, window, "x11_host");
  XMapRaised(display, window);
  // Waits until the server has handled the requests, so the id printed next belongs to an existing
  // window.
  XSync(display, False);
  std::printf("%lu\n", window);
  // Output to a pipe is held back in a buffer; the reader needs the id while this program still
  // runs.
  std::fflush(stdout);

  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (!Stop) {
    // The 200 ms limit bounds the wait if a signal arrives just after the check of Stop.
    if (poll(&input, 1, 200) > 0) {
      char byte;
      // Input bytes are discarded; end of input or an error ends the loop.
      if (read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
  }
  XDestroyWindow(display, window);
  XFreeGC(display, gc);
  XFreePixmap(display, picture);
  XCloseDisplay(display);
  return 0;
}
