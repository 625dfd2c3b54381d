// minimal_window.exe: the yardstick for tools/measure.sh. A Win32 program that
// does nothing but show one topmost borderless window over the virtual screen,
// filled with the class brush, until a key is pressed or it is closed.
#include "covering_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return covering::Run(instance, "MinimalWindow", static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
}
