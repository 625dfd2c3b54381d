#include "StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "XErrors.h"

namespace tessellon::x11 {

namespace {

constexpr int StopSignalList[] = {SIGTERM, SIGINT, SIGHUP};

int StopPipe[2] = {-1, -1};
volatile sig_atomic_t Deferring = 0;
volatile sig_atomic_t Deferred = 0;

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : StopSignalList) sigaddset(&set, signal);
  return set;
}

void OnStopSignal(int signal) {
  if (!Deferring) DieBySignal(signal);
  const int saved = errno;
  if (!Deferred) Deferred = signal;
  const char byte = 1;
  [[maybe_unused]] const auto written = write(StopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int InstallStopSignals() {
  if (StopPipe[0] < 0 && pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw TX11Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = StopSet();  // one handler at a time
  for (const int signal : StopSignalList) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return StopPipe[0];
}

TStopDeferral::TStopDeferral() { Deferring = 1; }

TStopDeferral::~TStopDeferral() { Deferring = 0; }

TStopSignalsBlocked::TStopSignalsBlocked() {
  const sigset_t set = StopSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

TStopSignalsBlocked::~TStopSignalsBlocked() {
  const sigset_t set = StopSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int DeferredStopSignal() { return Deferred; }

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

}  // namespace tessellon::x11
