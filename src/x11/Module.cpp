#include "Module.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DesktopPicture.h"
#include "Random.h"
#include "SaverTables.h"
#include "StopSignals.h"
#include "XErrors.h"

namespace tessellon::x11 {

namespace {

constexpr int OwnWindowWidth = 800;
constexpr int OwnWindowHeight = 600;
constexpr int CloseDistance = 3;  // pixels on both axes that end the saver

std::string Hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// The virtual root a desktop or the daemon may have laid over the real one.
Window VirtualRoot(Display* display, Window root) {
  const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = root;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == root; ++i) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                             &data) == Success &&
          type == XA_WINDOW && items == 1 && data)
        found = *reinterpret_cast<Window*>(data);
      if (data) XFree(data);
    }
    if (children) XFree(children);
  }
  return found;
}

bool Stopped(int fd) {
  pollfd stop{fd, POLLIN, 0};
  return poll(&stop, 1, 0) > 0;
}

}  // namespace

Window TModule::ChooseWindow() {
  Display* display = FDisplay.get();
  const char* given = std::getenv("XSCREENSAVER_WINDOW");
  const bool fromDaemon = given && *given && (FOptions.Target == TTarget::Default || FOptions.Target == TTarget::Root);
  if (FOptions.Target == TTarget::WindowId || fromDaemon) {
    unsigned long id = FOptions.WindowId;
    if (FOptions.Target != TTarget::WindowId && !ParseWindowId(given, id))
      throw TX11Error(std::string("$XSCREENSAVER_WINDOW is not a window id: \"") + given + "\"");
    XWindowAttributes attributes{};
    TErrorTrap trap(display);
    const Status known = XGetWindowAttributes(display, id, &attributes);
    if (trap.Sync() != 0 || !known) throw TX11Error("window " + Hex(id) + " does not exist");
    return id;
  }
  if (FOptions.Target == TTarget::Root) return VirtualRoot(display, DefaultRootWindow(display));
  CreateOwnWindow();
  return FOwnWindow.Get();
}

void TModule::CreateOwnWindow() {
  Display* display = FDisplay.get();
  const int screen = DefaultScreen(display);
  const int screenWidth = DisplayWidth(display, screen);
  const int screenHeight = DisplayHeight(display, screen);
  const int width = FOptions.Fullscreen ? screenWidth : std::min(OwnWindowWidth, screenWidth);
  const int height = FOptions.Fullscreen ? screenHeight : std::min(OwnWindowHeight, screenHeight);

  XSetWindowAttributes attributes{};
  // No background: when the window is mapped the screen keeps showing the
  // desktop, which is the picture, until the first Expose is answered.
  attributes.background_pixmap = None;
  attributes.override_redirect = FOptions.Fullscreen ? True : False;
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | PointerMotionMask;
  FOwnWindow = TOwnWindow(display, XCreateWindow(display, RootWindow(display, screen), 0, 0,
                                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                                 CopyFromParent, InputOutput, CopyFromParent,
                                                 CWBackPixmap | CWOverrideRedirect | CWEventMask, &attributes));
  XStoreName(display, FOwnWindow.Get(), "Tessellon");
  XClassHint hint{const_cast<char*>("tessellon"), const_cast<char*>("Tessellon")};
  XSetClassHint(display, FOwnWindow.Get(), &hint);
  FDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, FOwnWindow.Get(), &FDeleteWindow, 1);
  FPictureFromRoot = true;
}

bool TModule::StartPicture(int width, int height) {
  Display* display = FDisplay.get();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, FWindow, &attributes)) return false;
  FImage.reset();  // one segment at a time, also across a resize
  FWidth = width;
  FHeight = height;
  FImage = std::make_unique<TWindowImage>(display, FWindow, attributes.visual, attributes.depth, width, height,
                                          FOptions.UseShm);
  const TPictureSource source = FPictureFromRoot ? TPictureSource::Root : TPictureSource::Helper;
  if (!ReadDesktopPicture(display, FWindow, source, posix::StopSignalFd(), FImage->Buffer())) return false;
  FPainter = TCubePainter{};
  FPainter.FCubeSize = SizeToCubeSize(FOptions.Size, ProgramRandom());
  FImage->Show({0, 0, width, height});
  return true;
}

void TModule::HideCursorAndGrab() {
  Display* display = FDisplay.get();
  const Window window = FOwnWindow.Get();
  const char empty = 0;
  const TPixmap bitmap(display, XCreateBitmapFromData(display, window, &empty, 1, 1));
  XColor black{};
  FBlankCursor = TCursor(display, XCreatePixmapCursor(display, bitmap.Get(), bitmap.Get(), &black, &black, 0, 0));
  XDefineCursor(display, window, FBlankCursor.Get());
  // Like a saver: all keys and pointer motion come here, wherever the focus was.
  XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  XGrabPointer(display, window, True, PointerMotionMask, GrabModeAsync, GrabModeAsync, None, FBlankCursor.Get(),
               CurrentTime);
}

bool TModule::Handle(const XEvent& event) {
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      if (e.window == FWindow && FImage) FImage->Show({e.x, e.y, e.x + e.width, e.y + e.height});
      return true;
    }
    case ConfigureNotify: {
      const XConfigureEvent& e = event.xconfigure;
      // A new size (the daemon resizes, monitors come and go): a fresh picture.
      if (e.window == FWindow && (e.width != FWidth || e.height != FHeight)) return StartPicture(e.width, e.height);
      return true;
    }
    case DestroyNotify:
      return event.xdestroywindow.window != FWindow;
    case ClientMessage:
      return !(FOwnWindow && static_cast<Atom>(event.xclient.data.l[0]) == FDeleteWindow);
    case KeyPress:
      return !FOwnWindow;
    case MotionNotify: {
      if (!FOwnWindow) return true;
      const XMotionEvent& e = event.xmotion;
      if (FLastMouseX == -1 && FLastMouseY == -1) {
        FLastMouseX = e.x;
        FLastMouseY = e.y;
        return true;
      }
      return !(std::abs(e.x - FLastMouseX) >= CloseDistance && std::abs(e.y - FLastMouseY) >= CloseDistance);
    }
    default:
      return true;
  }
}

void TModule::Step() { FPainter.DrawStep(FImage->Buffer(), FOptions.Size, ProgramRandom(), *FImage); }

int TModule::Run() {
  const int stopFd = posix::InstallStopSignals();
  InstallErrorHandlers();

  const char* name = FOptions.Display.empty() ? std::getenv("DISPLAY") : FOptions.Display.c_str();
  if (!name || !*name) throw TX11Error("no X display: $DISPLAY is not set and -display was not given");
  FDisplay.reset(XOpenDisplay(name));
  if (!FDisplay) throw TX11Error(std::string("cannot open display \"") + name + "\"");
  // The helper talks to the same display.
  setenv("DISPLAY", name, 1);
  Display* display = FDisplay.get();

  ProgramRandom().Randomize(static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(getpid()) << 16)));

  FWindow = ChooseWindow();
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, FWindow, &attributes);
  if (!FOwnWindow) XSelectInput(display, FWindow, ExposureMask | StructureNotifyMask);
  if (!StartPicture(attributes.width, attributes.height)) return 0;
  if (FOwnWindow) {
    XMapRaised(display, FWindow);
    XSync(display, False);
    if (FOptions.Fullscreen) HideCursorAndGrab();
  }

  using TClock = std::chrono::steady_clock;
  const auto interval = std::chrono::milliseconds(SpeedToInterval(FOptions.Speed));
  auto due = TClock::now() + interval;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (!Handle(event)) return 0;
    }
    if (UntrappedError()) {
      if (WindowVanished()) return 0;
      throw TX11Error("X error: " + UntrappedErrorText());
    }
    if (Stopped(stopFd)) return 0;
    const auto now = TClock::now();
    if (now >= due) {
      Step();
      due += interval;
      if (due <= now) due = now + interval;  // after a stall, not a burst of steps
      continue;
    }
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
    poll(waits, 2, static_cast<int>(wait));
  }
}

}  // namespace tessellon::x11
