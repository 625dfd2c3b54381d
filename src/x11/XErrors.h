#pragma once
// X errors: the module's requests on a window that may vanish under it (the
// daemon destroys it, a test kills its owner) end the module cleanly instead
// of Xlib's default of printing and exiting.
#include <X11/Xlib.h>

#include <stdexcept>
#include <string>

namespace tessellon::x11 {

// A failure that ends the module with one line on stderr and exit code 1.
class TX11Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void InstallErrorHandlers();

// While a trap lives, errors are recorded for it rather than ending the module.
class TErrorTrap {
 public:
  explicit TErrorTrap(Display* display);
  ~TErrorTrap();
  TErrorTrap(const TErrorTrap&) = delete;
  TErrorTrap& operator=(const TErrorTrap&) = delete;
  // Waits for the server to handle every request so far; the first error code
  // caught since the trap was set, 0 when none.
  int Sync();

 private:
  Display* FDisplay;
};

// An error outside any trap: 0 when none came; the loop ends when one did.
int UntrappedError();
// True when that error says a window or drawable no longer exists.
bool WindowVanished();
std::string UntrappedErrorText();

}  // namespace tessellon::x11
