#include "InputGrab.h"

#include <X11/XKBlib.h>
#include <poll.h>

#include <string>

#include "XErrors.h"

namespace tessellon::x11 {

namespace {

constexpr unsigned PointerEvents = PointerMotionMask | ButtonPressMask | ButtonReleaseMask;

// What X says of a grab it refused. It does not say which client holds it.
std::string Refusal(const std::string& device, int result) {
  switch (result) {
    case AlreadyGrabbed:
      return "another client holds the " + device + " grab (AlreadyGrabbed)";
    case GrabFrozen:
      return "the " + device + " is frozen by another client's grab (GrabFrozen)";
    case GrabNotViewable:
      return "the grab window is not viewable (GrabNotViewable)";
    case GrabInvalidTime:
      return "the grab's time is out of date (GrabInvalidTime)";
    default:
      return "the server refused the " + device + " grab (" + std::to_string(result) + ")";
  }
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
}

}  // namespace

void TInputGrab::Take(Cursor cursor) {
  const Window root = DefaultRootWindow(FDisplay);
  int keyboard = GrabSuccess, pointer = GrabSuccess;
  for (int attempt = 0; attempt < GrabTries && !(FKeyboard && FPointer); ++attempt) {
    if (attempt > 0) poll(nullptr, 0, static_cast<int>(GrabRetryPause.count()));
    if (!FKeyboard) {
      keyboard = XGrabKeyboard(FDisplay, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
      FKeyboard = keyboard == GrabSuccess;
    }
    if (!FPointer) {
      pointer =
          XGrabPointer(FDisplay, root, False, PointerEvents, GrabModeAsync, GrabModeAsync, None, cursor, CurrentTime);
      FPointer = pointer == GrabSuccess;
    }
  }
  if (!FKeyboard || !FPointer) {
    Release();
    throw TX11Error(!FKeyboard ? "cannot take the keyboard: " + Refusal("keyboard", keyboard)
                               : "cannot take the pointer: " + Refusal("pointer", pointer));
  }
  // Without this a held key sends a release before each repeated press.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(FDisplay, True, &supported);
  FRepeatDetectable = supported;
}

void TInputGrab::MoveTo(Window window, Cursor cursor) {
  // Grabs this client holds already are only moved; should one fail, the
  // root keeps it, whose input the module takes too.
  if (FKeyboard) XGrabKeyboard(FDisplay, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (FPointer)
    XGrabPointer(FDisplay, window, False, PointerEvents, GrabModeAsync, GrabModeAsync, None, cursor, CurrentTime);
}

void TInputGrab::HoldUntilReleased(unsigned keycode, Window window) {
  if (!FKeyboard) return;
  if (FPointer) {
    XUngrabPointer(FDisplay, CurrentTime);
    FPointer = false;
  }
  // A grab ends when its window is unmapped: the root holds it from now on.
  XGrabKeyboard(FDisplay, DefaultRootWindow(FDisplay), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XUnmapWindow(FDisplay, window);
  auto deadline = std::chrono::steady_clock::now() + ReleaseWait;
  for (;;) {
    while (XPending(FDisplay) > 0) {
      XEvent event;
      XNextEvent(FDisplay, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      deadline = std::chrono::steady_clock::now() + ReleaseWait;
      if (event.type != KeyRelease || event.xkey.keycode != keycode) continue;
      if (!FRepeatDetectable && XEventsQueued(FDisplay, QueuedAfterReading) > 0) {
        // Without detectable repeats, a repeat is a release and a press at the same time.
        XEvent next;
        XPeekEvent(FDisplay, &next);
        if (next.type == KeyPress && next.xkey.keycode == keycode && next.xkey.time == event.xkey.time) continue;
      }
      Release();
      return;
    }
    const int left = MillisecondsLeft(deadline);
    if (left == 0) break;
    pollfd connection{ConnectionNumber(FDisplay), POLLIN, 0};
    poll(&connection, 1, left);
  }
  Release();
}

void TInputGrab::Release() {
  if (FKeyboard) XUngrabKeyboard(FDisplay, CurrentTime);
  if (FPointer) XUngrabPointer(FDisplay, CurrentTime);
  if (FKeyboard || FPointer) XFlush(FDisplay);
  FKeyboard = FPointer = false;
}

}  // namespace tessellon::x11
