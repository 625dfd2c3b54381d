/*
 * Turns stop signals into bytes on a non-blocking pipe, so that an event loop can wait on the read
 * end like on its other descriptors.
 */
#include "StopPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tessellon::posix {

namespace {

int StopPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char number = static_cast<char>(signal);
  [[maybe_unused]] const auto written = write(StopPipe[1], &number, 1);
  errno = saved;
}

}  // namespace

int InstallStopSignals() {
  // A later call returns the pipe already made.
  if (StopPipe[0] >= 0) return StopPipe[0];
  if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return StopPipe[0];
}

int StopSignalFd() { return StopPipe[0]; }

}  // namespace tessellon::posix
