// A window for the module's tests: a known picture (tiles of colours with no
// black and no component 255, or a binary PPM file) at a given place, its id
// printed on stdout, shown until SIGTERM or the end of stdin. Or, as another
// client, one thing done to a window and the end:
//
//   x11_host LEFT TOP WIDTH HEIGHT [PICTURE.ppm]
//   x11_host -vroot WINDOW           mark WINDOW as the virtual root (__SWM_VROOT)
//   x11_host -protocol WINDOW ATOM   send WINDOW a WM_PROTOCOLS message of ATOM
//   x11_host -free-gcs WINDOW        free the GCs its client made after WINDOW
//   x11_host -fill DRAWABLE          fill DRAWABLE (a window or pixmap) black
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

unsigned long Pixel(const Visual& visual, unsigned r, unsigned g, unsigned b) {
  auto place = [](unsigned long mask, unsigned value) {
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return ((static_cast<unsigned long>(value) >> (8 - bits > 0 ? 8 - bits : 0)) << shift) & mask;
  };
  return place(visual.red_mask, r) | place(visual.green_mask, g) | place(visual.blue_mask, b);
}

// The pixels of a binary 8-bit PPM ("P6 W H 255"), row by row, or empty.
std::vector<unsigned char> ReadPpm(const char* path, unsigned& width, unsigned& height) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  unsigned maximum = 0;
  file >> magic >> width >> height >> maximum;
  file.get();
  if (!file || magic != "P6" || maximum != 255) return {};
  std::vector<unsigned char> pixels(std::size_t{width} * height * 3);
  file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  return file ? pixels : std::vector<unsigned char>{};
}

// The one-shot requests; 2 for a command that is none of them.
int Request(Display* display, const std::string& command, Window window, const char* atom) {
  if (command == "-vroot" && !atom) {
    const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
    XChangeProperty(display, window, vroot, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&window), 1);
  } else if (command == "-protocol" && atom) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, atom, False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
  } else if (command == "-fill" && !atom) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth)) return 1;
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, window, gc, 0, 0, width, height);
    XFreeGC(display, gc);
  } else if (command == "-free-gcs" && !atom) {
    // Any client may free any resource: the ids that follow the window in its
    // client's range are freed as GCs, the others answer with an error (not
    // checked). Xlib frees only GCs it made itself, so the request goes raw.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = !xcb_connection_has_error(connection);
    for (std::uint32_t id = window + 1; connected && id <= window + 64; ++id) xcb_free_gc(connection, id);
    if (connected) std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);  // after the reply: every request before it is done
    if (!connected) return 1;
  } else {
    return 2;
  }
  XSync(display, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && argv[1][0] == '-') {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      std::fprintf(stderr, "x11_host: cannot open the display\n");
      return 1;
    }
    const int result = Request(display, argv[1], std::strtoul(argv[2], nullptr, 0), argc == 4 ? argv[3] : nullptr);
    XCloseDisplay(display);
    if (result == 2) std::fprintf(stderr, "x11_host: unknown request %s\n", argv[1]);
    return result;
  }
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: x11_host LEFT TOP WIDTH HEIGHT [PICTURE.ppm]\n");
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
  const Pixmap picture =
      XCreatePixmap(display, root, width, height, static_cast<unsigned>(DefaultDepth(display, screen)));
  const GC gc = XCreateGC(display, picture, 0, nullptr);
  unsigned fileWidth = 0, fileHeight = 0;
  const std::vector<unsigned char> file =
      argc == 6 ? ReadPpm(argv[5], fileWidth, fileHeight) : std::vector<unsigned char>{};
  if (argc == 6 && file.empty()) {
    std::fprintf(stderr, "x11_host: %s is not a binary 8-bit PPM\n", argv[5]);
    return 1;
  }
  for (unsigned y = 0; y < height && y < fileHeight; ++y) {
    for (unsigned x = 0; x < width && x < fileWidth; ++x) {
      const unsigned char* rgb = &file[(std::size_t{y} * fileWidth + x) * 3];
      XSetForeground(display, gc, Pixel(*visual, rgb[0], rgb[1], rgb[2]));
      XDrawPoint(display, picture, gc, static_cast<int>(x), static_cast<int>(y));
    }
  }
  constexpr unsigned Tile = 16;
  for (unsigned y = 0; y < height && file.empty(); y += Tile) {
    for (unsigned x = 0; x < width; x += Tile) {
      const unsigned i = x / Tile, j = y / Tile;
      XSetForeground(display, gc, Pixel(*visual, 40 + (i * 23) % 180, 40 + (j * 37) % 180, 40 + ((i + j) * 11) % 180));
      XFillRectangle(display, picture, gc, static_cast<int>(x), static_cast<int>(y), Tile, Tile);
    }
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = picture;  // the server repaints it on its own
  attributes.override_redirect = True;
  const Window window = XCreateWindow(display, root, left, top, width, height, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attributes);
  XStoreName(display, window, "x11_host");
  XMapRaised(display, window);
  XSync(display, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);

  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (!Stop) {
    if (poll(&input, 1, 200) > 0) {
      char byte;
      if (read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
  }
  XDestroyWindow(display, window);
  XFreeGC(display, gc);
  XFreePixmap(display, picture);
  XCloseDisplay(display);
  return 0;
}
