#include "StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tessellon::posix {

namespace {

constexpr int StopSignalList[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : StopSignalList) sigaddset(&set, signal);
  return set;
}

// The handler on every stop signal, with its mask; SIGPIPE ignored (a peer
// that went away is an error of the write, not the program's end).
void InstallHandler(void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  for (const int signal : StopSignalList) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

// InstallStopAtOnce's.

volatile sig_atomic_t HelperGroup = 0;

void EndAtOnce(int signal) {
  if (const pid_t group = HelperGroup; group > 0) kill(-group, SIGKILL);
  DieBySignal(signal);
}

// InstallStopPipe's.

int StopPipe[2] = {-1, -1};

void WriteToPipe(int signal) {
  const int saved = errno;
  const char number = static_cast<char>(signal);
  [[maybe_unused]] const auto written = write(StopPipe[1], &number, 1);
  errno = saved;
}

}  // namespace

void InstallStopAtOnce() { InstallHandler(EndAtOnce, StopSet()); }  // one handler at a time

void SetHelperGroup(pid_t group) { HelperGroup = static_cast<sig_atomic_t>(group); }

int InstallStopPipe() {
  if (StopPipe[0] >= 0) return StopPipe[0];
  if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
  sigset_t none;
  sigemptyset(&none);
  InstallHandler(WriteToPipe, none);  // each signal writes its own byte; the write never blocks
  return StopPipe[0];
}

int StopSignalFd() { return StopPipe[0]; }

TStopSignalsBlocked::TStopSignalsBlocked() {
  const sigset_t set = StopSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

TStopSignalsBlocked::~TStopSignalsBlocked() {
  const sigset_t set = StopSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void DieBySignal(int signal) {
  // Only async-signal-safe calls: this also runs inside the handler.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of a stop signal ends the program
}

}  // namespace tessellon::posix
