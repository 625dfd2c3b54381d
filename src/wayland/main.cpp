// tessellon-wayland: the saver's picture over every output of a Wayland desktop.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Options.h"
#include "Saver.h"
#include "StopSignals.h"

int main(int argc, char** argv) {
  using namespace tessellon::wayland;
  const TWaylandOptions options = ParseWaylandOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.Error.empty()) {
    std::fprintf(stderr, "tessellon-wayland: %s\n%s", options.Error.c_str(), UsageText);
    return 2;
  }
  if (options.Help) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (options.Version) {
    std::puts("Tessellon " TESSELLON_VERSION);
    return 0;
  }
  int code = 0;
  int stopSignal = 0;
  try {
    TSaver saver(options);
    code = saver.Run();
    stopSignal = saver.StopSignal();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessellon-wayland: %s\n", error.what());
    return 1;
  }
  // Everything is released: end by the signal, as idle runners expect.
  if (stopSignal != 0) tessellon::posix::DieBySignal(stopSignal);
  return code;
}
