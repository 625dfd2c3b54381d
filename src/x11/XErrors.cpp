#include "XErrors.h"

#include <unistd.h>

#include <cstdio>

namespace tessellon::x11 {

namespace {

bool Trapping = false;
int TrappedCode = 0;
int UntrappedCode = 0;
char UntrappedText[256] = "";

int OnError(Display* display, XErrorEvent* event) {
  if (Trapping) {
    if (TrappedCode == 0) TrappedCode = event->error_code;
    return 0;
  }
  if (UntrappedCode == 0) {
    UntrappedCode = event->error_code;
    char text[160] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::snprintf(UntrappedText, sizeof UntrappedText, "%s (request %d.%d)", text, event->request_code,
                  event->minor_code);
  }
  return 0;
}

[[noreturn]] int OnIOError(Display*) {
  // The connection is gone; nothing can be released through it. The shared
  // memory is already marked for removal and goes with the process.
  static const char line[] = "tessellon: lost the connection to the X display\n";
  [[maybe_unused]] const auto written = write(STDERR_FILENO, line, sizeof line - 1);
  _exit(1);
}

}  // namespace

void InstallErrorHandlers() {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIOError);
}

TErrorTrap::TErrorTrap(Display* display) : FDisplay(display) {
  XSync(FDisplay, False);  // earlier requests' errors are not this trap's
  Trapping = true;
  TrappedCode = 0;
}

TErrorTrap::~TErrorTrap() {
  XSync(FDisplay, False);
  Trapping = false;
}

int TErrorTrap::Sync() {
  XSync(FDisplay, False);
  return TrappedCode;
}

int UntrappedError() { return UntrappedCode; }

bool WindowVanished() { return UntrappedCode == BadWindow || UntrappedCode == BadDrawable; }

std::string UntrappedErrorText() { return UntrappedText; }

}  // namespace tessellon::x11
