#include "StopSignals.h"

#include <signal.h>
#include <unistd.h>

namespace tessellon::x11 {

namespace {

constexpr int StopSignalList[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t HelperGroup = 0;

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : StopSignalList) sigaddset(&set, signal);
  return set;
}

void OnStopSignal(int signal) {
  if (const pid_t group = HelperGroup; group > 0) kill(-group, SIGKILL);
  DieBySignal(signal);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = StopSet();  // one handler at a time
  for (const int signal : StopSignalList) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void SetHelperGroup(pid_t group) { HelperGroup = static_cast<sig_atomic_t>(group); }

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

}  // namespace tessellon::x11
