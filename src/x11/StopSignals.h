#pragma once
// SIGTERM, SIGINT and SIGHUP end the module at once, by that very signal (so
// the daemon logs a normal stop and a caller sees the signal's status),
// whatever the X server does: the main thread may be blocked in an X call on a
// grabbed or stopped server. Nothing needs it then: the shared segment is
// marked for removal as soon as it is made, the server frees everything else
// with the connection, and the handler itself ends the desktop helper's
// process group, should one run.
#include <sys/types.h>

namespace tessellon::x11 {

void InstallStopSignals();

// The process group that a stop signal ends with the module (0: none). The
// helper dies with the module anyway; its group takes what it started too.
void SetHelperGroup(pid_t group);

// While one lives, stop signals wait (a few instructions, e.g. between making
// a shared segment and marking it for removal).
class TStopSignalsBlocked {
 public:
  TStopSignalsBlocked();
  ~TStopSignalsBlocked();
  TStopSignalsBlocked(const TStopSignalsBlocked&) = delete;
  TStopSignalsBlocked& operator=(const TStopSignalsBlocked&) = delete;
};

// Ends the program by signal, its default action restored.
[[noreturn]] void DieBySignal(int signal);

}  // namespace tessellon::x11
