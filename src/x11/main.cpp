// tessellon: the saver's picture as an XScreenSaver module.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Module.h"
#include "Options.h"
#include "XErrors.h"

// Settles bad options (status 2) and help (0) before any module exists; otherwise the module's run
// gives the status, or 1 if it throws.
int main(int argc, char** argv) {
  using namespace tessellon::x11;
  const TModuleOptions options = ParseModuleOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.Error.empty()) {
    std::fprintf(stderr, "tessellon: %s\n%s", options.Error.c_str(), UsageText);
    return 2;
  }
  if (options.Help) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  try {
    // Built inside the try, so a throwing constructor is reported too, and unwinding destroys the
    // module before the message prints.
    TModule module(options);
    return module.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessellon: %s\n", error.what());
    return 1;
  }
}
