#pragma once
// The module: finds or makes its window, takes the desktop picture, and runs
// the painter at the chosen speed until it is told to end.
#include <X11/Xlib.h>

#include <memory>

#include "CubePainter.h"
#include "Options.h"
#include "WindowImage.h"
#include "XHandles.h"

namespace tessellon::x11 {

class TModule {
 public:
  explicit TModule(const TModuleOptions& options) : FOptions(options) {}
  // The exit code: 0 when told to end (a signal, the window gone, input in
  // its own window); throws TX11Error for what ends it with a message.
  int Run();

 private:
  Window ChooseWindow();
  void CreateOwnWindow();
  bool StartPicture(int width, int height);
  void HideCursorAndGrab();
  // False when the event ends the module.
  bool Handle(const XEvent& event);
  void Step();

  TModuleOptions FOptions;
  TDisplay FDisplay;
  TOwnWindow FOwnWindow;
  TCursor FBlankCursor;
  Window FWindow = 0;
  Atom FDeleteWindow = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FPictureFromRoot = false;  // our own window: the root before it is mapped
  std::unique_ptr<TWindowImage> FImage;
  TCubePainter FPainter;
  int FLastMouseX = -1;  // the first position seen; (-1, -1) before it
  int FLastMouseY = -1;
};

}  // namespace tessellon::x11
