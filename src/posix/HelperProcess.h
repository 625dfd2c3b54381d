#pragma once
// A helper program run to its end, or to a time-out, as a child tied to the
// program's life.
#include <chrono>

namespace tessellon::posix {

enum class THelperResult { Done, Failed };

// Runs argv[0] with argv (stdin and stdout on /dev/null, stderr shared) in a
// process group of its own, and waits for it at most limit: Done when it
// exited with 0. It dies with the program whatever ends it (SIGKILL
// included); at the time-out its whole group is killed and reaped. Its exit
// is seen at once through a process descriptor (no child-exit signal, so
// another child's exit changes nothing here). While it runs, its group is the
// one a stop signal ends with the program (SetHelperGroup).
THelperResult RunHelper(char* const argv[], std::chrono::milliseconds limit);

}  // namespace tessellon::posix
