#include "Module.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DesktopPicture.h"
#include "InputRules.h"
#include "ProgramSeed.h"
#include "Random.h"
#include "SaverTables.h"
#include "StopSignals.h"
#include "XErrors.h"

namespace tessellon::x11 {

namespace {

constexpr int OwnWindowWidth = 800;
constexpr int OwnWindowHeight = 600;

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

// Milliseconds from now until then, rounded up, for poll.
int MillisecondsUntil(std::chrono::steady_clock::time_point then, std::chrono::steady_clock::time_point now) {
  if (then <= now) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count()) + 1;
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
    if (attributes.c_class == InputOnly)
      throw TX11Error("window " + Hex(id) + " is an InputOnly window, which cannot be drawn in");
    FSource = TPictureSource::Helper;
    return id;
  }
  if (FOptions.Target == TTarget::Root) {
    const Window root = DefaultRootWindow(display);
    const Window chosen = VirtualRoot(display, root);
    // The daemon's window gets the helper's picture; the real root's own
    // contents are the desktop already (the helper would wait for ever
    // trying to raise it).
    FSource = chosen == root ? TPictureSource::Root : TPictureSource::Helper;
    return chosen;
  }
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
  attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask | KeyPressMask | PointerMotionMask;
  FOwnWindow =
      TOwnWindow(display, XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixmap | CWOverrideRedirect | CWEventMask, &attributes));
  XStoreName(display, FOwnWindow.Get(), "Tessellon");
  XClassHint hint{const_cast<char*>("tessellon"), const_cast<char*>("Tessellon")};
  XSetClassHint(display, FOwnWindow.Get(), &hint);
  XWMHints wmHints{};
  wmHints.flags = InputHint;
  wmHints.input = True;  // keys come to it, with a window manager too
  XSetWMHints(display, FOwnWindow.Get(), &wmHints);
  FDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, FOwnWindow.Get(), &FDeleteWindow, 1);
  FSource = TPictureSource::Root;  // the screen under it, before it is mapped
}

bool TModule::StartPicture() {
  Display* display = FDisplay.get();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, FWindow, &attributes)) return false;
  FImage.reset();  // one segment at a time, also across a resize
  FWidth = attributes.width;
  FHeight = attributes.height;
  FImage = std::make_unique<TWindowImage>(display, FWindow, attributes.visual, attributes.depth, FWidth, FHeight,
                                          FOptions.UseShm);
  // The helper copies the screen into a pixmap of the window's depth: only a
  // window of the root's depth and visual can take it.
  const Screen* screen = attributes.screen;
  const bool helper = FSource == TPictureSource::Helper && attributes.depth == DefaultDepthOfScreen(screen) &&
                      attributes.visual == DefaultVisualOfScreen(screen);
  const TPictureRead read = ReadDesktopPicture(display, FWindow, helper ? TPictureSource::Helper : TPictureSource::Root,
                                               *FImage, FScreen ? &FScreenCopy : nullptr);
  // The helper may unmap a window to see what it covers; a failing one
  // leaves it so.
  XWindowAttributes after{};
  if (helper && attributes.map_state != IsUnmapped && XGetWindowAttributes(display, FWindow, &after) &&
      after.map_state == IsUnmapped)
    XMapWindow(display, FWindow);
  FPainter = TCubePainter{};
  FPainter.FCubeSize = SizeToCubeSize(FOptions.Size, ProgramRandom());
  // A window the helper drew on already shows the picture.
  if (Visible() && read != TPictureRead::Shown) FImage->Show({0, 0, FWidth, FHeight});
  XEventsQueued(display, QueuedAfterReading);  // what its round trips brought is queued for the loop
  return true;
}

bool TModule::ClaimScreen() {
  Display* display = FDisplay.get();
  const std::string name = "_TESSELLON_SAVER_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  // Looked at and taken in one step: of two copies started at once, one has it.
  XGrabServer(display);
  const bool free = XGetSelectionOwner(display, selection) == None;
  if (free) XSetSelectionOwner(display, selection, FWindow, CurrentTime);
  XUngrabServer(display);
  return free && XGetSelectionOwner(display, selection) == FWindow;
}

void TModule::MakeBlankCursor() {
  Display* display = FDisplay.get();
  const char empty = 0;
  const TPixmap bitmap(display, XCreateBitmapFromData(display, FWindow, &empty, 1, 1));
  XColor black{};
  FBlankCursor = TCursor(display, XCreatePixmapCursor(display, bitmap.Get(), bitmap.Get(), &black, &black, 0, 0));
}

void TModule::CopyScreen() {
  Display* display = FDisplay.get();
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, root, &attributes)) return;
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;  // what the screen shows, every window included
  const TGC gc(display, root, GCSubwindowMode, &values);
  // A server short of memory for it makes no copy: the screen is then read
  // straight, before the module's window is mapped.
  TErrorTrap trap(display);
  TPixmap copy(display,
               XCreatePixmap(display, root, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), static_cast<unsigned>(attributes.depth)));
  XCopyArea(display, root, copy.Get(), gc.Get(), 0, 0, static_cast<unsigned>(attributes.width),
            static_cast<unsigned>(attributes.height), 0, 0);
  if (trap.Sync() != 0) {
    // A pixmap made but left unfilled goes again at once, not with the
    // connection; freeing one the server never made is an error the trap takes.
    copy.Reset();
    trap.Sync();
    return;
  }
  FScreenCopy = {copy.Get(), attributes.width, attributes.height};
  FScreen = std::move(copy);
}

void TModule::FollowScreen(XEvent& event) {
  Display* display = FDisplay.get();
  XRRUpdateConfiguration(&event);
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  if (CoversScreen()) {
    // Its ConfigureNotify brings the new picture.
    XMoveResizeWindow(display, FWindow, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  } else if (FWindow == DefaultRootWindow(display) && (width != FWidth || height != FHeight)) {
    FResizing = true;
    FResizeStill = TClock::now() + ResizeSettle;
  }
}

void TModule::MapOwnWindow() {
  Display* display = FDisplay.get();
  if (CoversScreen()) XDefineCursor(display, FWindow, FBlankCursor.Get());
  XMapRaised(display, FWindow);  // mapped once its MapNotify comes
  if (FGrab) FGrab->MoveTo(FWindow, FBlankCursor.Get());
  XEventsQueued(display, QueuedAfterFlush);
}

int TModule::End() {
  // The ending key's repeats and release are not for the window under the saver.
  if (FGrab && FEndKey != 0) FGrab->HoldUntilReleased(FEndKey, FWindow);
  return 0;
}

bool TModule::Handle(XEvent& event) {
  if (FRandrEvent >= 0 && event.type == FRandrEvent + RRScreenChangeNotify) {
    FollowScreen(event);
    return true;
  }
  // Input held by the grabs may come through the root, should a grab have stayed there.
  const bool held = FGrab && (event.type == KeyPress || event.type == MotionNotify);
  if (event.xany.window != FWindow && !held) return true;
  // The window's background, the screen's copy, painted what came before.
  const bool painted = event.xany.serial < FPaintedUntil;
  const bool wasVisible = Visible();
  switch (event.type) {
    case Expose:
      if (FImage && !painted) {
        const XExposeEvent& e = event.xexpose;
        FImage->Show({e.x, e.y, e.x + e.width, e.y + e.height});
      }
      break;
    case ConfigureNotify:
      // A new size (the daemon resizes, monitors come and go, a user drags):
      // a fresh picture once it has stayed for a moment; back at the old size,
      // none.
      FResizing = event.xconfigure.width != FWidth || event.xconfigure.height != FHeight;
      FResizeStill = TClock::now() + ResizeSettle;
      break;
    case MapNotify:
      FViewable = true;
      if (FOwnWindow && !FOptions.Fullscreen) {
        // Keys to it, without a window manager too; too late (unmapped again) is no fault.
        TErrorTrap trap(FDisplay.get());
        XSetInputFocus(FDisplay.get(), FWindow, RevertToParent, CurrentTime);
      }
      break;
    case UnmapNotify:
      FViewable = false;
      break;
    case VisibilityNotify:
      // Also the news that a window whose ancestor was unmapped is viewable again.
      FViewable = true;
      FObscured = event.xvisibility.state == VisibilityFullyObscured;
      break;
    case DestroyNotify:
      return false;
    case SelectionRequest: {
      // The screen's selection only marks the saver: it converts to nothing.
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent refusal{};
      refusal.xselection.type = SelectionNotify;
      refusal.xselection.requestor = request.requestor;
      refusal.xselection.selection = request.selection;
      refusal.xselection.target = request.target;
      refusal.xselection.property = None;
      refusal.xselection.time = request.time;
      TErrorTrap trap(FDisplay.get());  // a requestor that is gone already
      XSendEvent(FDisplay.get(), request.requestor, False, NoEventMask, &refusal);
      break;
    }
    case ClientMessage:
      return !(FOwnWindow && static_cast<Atom>(event.xclient.data.l[0]) == FDeleteWindow);
    case KeyPress:
      if (!FOwnWindow) return true;
      FEndKey = event.xkey.keycode;
      return false;
    case MotionNotify: {
      if (!FOwnWindow) return true;
      const XMotionEvent& e = event.xmotion;
      if (FLastMouseX == -1 && FLastMouseY == -1) {
        FLastMouseX = e.x;
        FLastMouseY = e.y;
        return true;
      }
      return !PointerMoveEnds(FLastMouseX, FLastMouseY, e.x, e.y);
    }
    default:
      break;
  }
  // Seen again after nothing was drawn: the whole picture, and steps from now on.
  if (!wasVisible && Visible() && FImage) {
    if (!painted) FImage->Show({0, 0, FWidth, FHeight});
    FDue = TClock::now() + std::chrono::milliseconds(SpeedToInterval(FOptions.Speed));
  }
  return true;
}

void TModule::Step() { FPainter.DrawStep(FImage->BufferToWrite(), FOptions.Size, ProgramRandom(), *FImage); }

int TModule::Run() {
  posix::InstallStopAtOnce();
  InstallErrorHandlers();

  const char* name = FOptions.Display.empty() ? std::getenv("DISPLAY") : FOptions.Display.c_str();
  if (!name || !*name) throw TX11Error("no X display: $DISPLAY is not set and -display was not given");
  FDisplay.reset(XOpenDisplay(name));
  if (!FDisplay) throw TX11Error(std::string("cannot open display \"") + name + "\"");
  // The helper talks to the same display.
  setenv("DISPLAY", name, 1);
  Display* display = FDisplay.get();

  posix::SeedProgramRandom();

  FWindow = ChooseWindow();
  if (!FOwnWindow) {
    XSelectInput(display, FWindow, ExposureMask | StructureNotifyMask | VisibilityChangeMask);
    XWindowAttributes attributes{};
    FViewable = XGetWindowAttributes(display, FWindow, &attributes) && attributes.map_state == IsViewable;
  }
  const Window root = DefaultRootWindow(display);
  if (CoversScreen()) {
    if (!ClaimScreen()) return 0;  // another copy covers this screen already
    MakeBlankCursor();
    // Nothing is shown without them: no key could end it, all input would go
    // to the window under it.
    FGrab.emplace(display);
    FGrab->Take(FBlankCursor.Get());
  }
  // A window that covers the screen on its own and the real root follow the
  // screen's size changes.
  int randrError = 0;
  if ((CoversScreen() || FWindow == root) && XRRQueryExtension(display, &FRandrEvent, &randrError))
    XRRSelectInput(display, root, RRScreenChangeNotifyMask);
  else FRandrEvent = -1;
  if (FSource == TPictureSource::Root) CopyScreen();
  // Full screen, the server's copy is shown at once as the window's
  // background, and the buffer read from it afterwards; otherwise the window
  // is mapped once the buffer holds the picture.
  const bool shownFromCopy = CoversScreen() && FScreen;
  if (shownFromCopy) {
    XSetWindowBackgroundPixmap(display, FWindow, FScreen.Get());
    MapOwnWindow();
  }
  if (!StartPicture()) return End();
  if (shownFromCopy) {
    // From here on the buffer answers what is exposed.
    FPaintedUntil = NextRequest(display);
    XSetWindowBackgroundPixmap(display, FWindow, None);
    XEventsQueued(display, QueuedAfterFlush);
  } else if (FOwnWindow) {
    MapOwnWindow();
  }

  const auto interval = std::chrono::milliseconds(SpeedToInterval(FOptions.Speed));
  FDue = TClock::now() + interval;
  unsigned long requestsAtRead = 0;  // the request number when the connection was last read after sending
  for (;;) {
    // Events already read; the connection itself is read only when poll
    // says it is readable or just after sending: a tick is its step, the
    // copy's completion read in passing, and the wait in poll.
    while (XQLength(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (!Handle(event)) return End();
    }
    if (UntrappedError()) {
      if (WindowVanished()) return End();
      throw TX11Error("X error: " + UntrappedErrorText());
    }
    auto now = TClock::now();
    if (FResizing && now >= FResizeStill) {
      // Sizes that came meanwhile first: only the last one gets a picture.
      if (XEventsQueued(display, QueuedAfterReading) > 0) continue;
      FResizing = false;
      if (!StartPicture()) return End();
      now = TClock::now();
      FDue = now + interval;
      continue;
    }
    // Nothing is drawn that nobody sees, nor over a picture about to go.
    const bool drawing = Visible() && !FResizing;
    if (drawing && now >= FDue) {
      Step();
      FDue += interval;
      if (FDue <= now) FDue = now + interval;  // after a stall, not a burst of steps
    }
    const int timeout = FResizing ? MillisecondsUntil(FResizeStill, now)
                        : drawing ? MillisecondsUntil(FDue, now)
                                  : -1;  // asleep until the window is seen again
    if (NextRequest(display) != requestsAtRead) {
      // Sending may have read what the server sent meanwhile into the
      // connection's own buffer, where poll cannot see it.
      requestsAtRead = NextRequest(display);
      if (XEventsQueued(display, QueuedAfterFlush) > 0) continue;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (poll(&connection, 1, timeout) > 0) XEventsQueued(display, QueuedAfterReading);
  }
}

}  // namespace tessellon::x11
