#pragma once
// SIGTERM, SIGINT and SIGHUP as the shells' event loops see them: a self-pipe
// that each of them writes its number to, readable once the program is to end.

namespace tessellon::posix {

// Installs the handlers (once) and ignores SIGPIPE; returns the pipe's read
// end. Throws std::system_error when no pipe can be made.
int InstallStopSignals();
// The read end, or -1 before InstallStopSignals.
int StopSignalFd();

}  // namespace tessellon::posix
