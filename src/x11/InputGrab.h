#pragma once
// The keyboard and the pointer of a saver that covers the screen on its own.
// They are taken on the root before anything is shown (a few tries over about
// a second: a menu or another program may hold them for a moment), moved to
// the saver's window once it is mapped, and after the ending key kept on the
// root until that key is released, so that neither its auto-repeats nor its
// release reach the window that had the focus.
#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace tessellon::x11 {

inline constexpr int GrabTries = 10;
inline constexpr std::chrono::milliseconds GrabRetryPause{100};
// How long the ending key's release is awaited without any key event (a held
// key repeats; a release that never comes must not hold the keyboard for ever).
inline constexpr std::chrono::milliseconds ReleaseWait{10000};

class TInputGrab {
 public:
  explicit TInputGrab(Display* display) : FDisplay(display) {}
  ~TInputGrab() { Release(); }
  TInputGrab(const TInputGrab&) = delete;
  TInputGrab& operator=(const TInputGrab&) = delete;

  // Both grabs on the root, with the cursor shown meanwhile; throws TX11Error
  // with what X says of the one that could not be had.
  void Take(Cursor cursor);
  // Both grabs reported to window (viewable) from now on.
  void MoveTo(Window window, Cursor cursor);
  // After the ending key: the pointer let go, window unmapped, the keyboard
  // held on the root until keycode is released, or until ReleaseWait passes
  // without any key event.
  void HoldUntilReleased(unsigned keycode, Window window);
  void Release();

 private:
  Display* FDisplay;
  bool FKeyboard = false;
  bool FPointer = false;
  bool FRepeatDetectable = false;  // a held key sends presses only, and one release
};

}  // namespace tessellon::x11
