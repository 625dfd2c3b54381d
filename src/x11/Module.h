#pragma once
// The module: finds or makes its window, takes the desktop picture, and runs
// the painter at the chosen speed until it is told to end. It draws only
// while its window can be seen, and takes a new picture once a new size has
// been still for a moment. Full screen on its own, it is the one such saver
// of its screen, and holds the keyboard and the pointer.
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>

#include "CubePainter.h"
#include "DesktopPicture.h"
#include "InputGrab.h"
#include "Options.h"
#include "WindowImage.h"
#include "XHandles.h"

namespace tessellon::x11 {

// How long a new window size must stay before a picture is taken at it.
inline constexpr std::chrono::milliseconds ResizeSettle{200};

class TModule {
 public:
  explicit TModule(const TModuleOptions& options) : FOptions(options) {}
  // The exit code: 0 when told to end (the window gone, input in its own
  // window), or when another copy covers the screen already; throws
  // TX11Error for what ends it with a message (grabs it cannot have). A stop signal
  // ends the program by that signal at once (posix::InstallStopAtOnce).
  int Run();

 private:
  using TClock = std::chrono::steady_clock;

  Window ChooseWindow();
  void CreateOwnWindow();
  // A picture at the window's present size; false when the module is to end.
  bool StartPicture();
  // The screen's saver selection for this copy; false when another copy owns it.
  bool ClaimScreen();
  void MakeBlankCursor();
  void CopyScreen();
  void MapOwnWindow();
  void FollowScreen(XEvent& event);
  // False when the event ends the module.
  bool Handle(XEvent& event);
  // The exit code once the module is to end.
  int End();
  bool CoversScreen() const { return FOwnWindow && FOptions.Fullscreen; }
  bool Visible() const { return FViewable && !FObscured; }
  void Step();

  TModuleOptions FOptions;
  TDisplay FDisplay;
  TOwnWindow FOwnWindow;
  TCursor FBlankCursor;
  std::optional<TInputGrab> FGrab;
  TPixmap FScreen;  // the screen as first found (own windows, the root)
  TScreenCopy FScreenCopy;
  int FRandrEvent = -1;             // RandR's first event code; -1: its changes are not followed
  unsigned FEndKey = 0;             // the key that ended it, 0 for none
  unsigned long FPaintedUntil = 0;  // events before this request were painted from the window's background
  Window FWindow = 0;
  Atom FDeleteWindow = 0;
  TPictureSource FSource = TPictureSource::Helper;
  int FWidth = 0;
  int FHeight = 0;
  bool FViewable = false;
  bool FObscured = false;
  bool FResizing = false;  // a new size came; the picture waits until FResizeStill
  TClock::time_point FResizeStill;
  TClock::time_point FDue;  // the next step
  std::unique_ptr<TWindowImage> FImage;
  TCubePainter FPainter;
  int FLastMouseX = -1;  // the first position seen; (-1, -1) before it
  int FLastMouseY = -1;
};

}  // namespace tessellon::x11
