#pragma once
// SIGTERM, SIGINT and SIGHUP end the module at once, by that very signal (so
// the daemon logs a normal stop and a caller sees the signal's status),
// whatever the X server does: the main thread may be blocked in an X call on a
// grabbed or stopped server. Nothing needs it then: the shared segment is
// marked for removal as soon as it is made, and the server frees everything
// else with the connection. Only while the helper runs does the main thread
// hold something to release first; the signal is then passed on through a
// pipe, and the module dies by it once the helper is gone.

namespace tessellon::x11 {

// Installs the handlers; the pipe's read end, readable once a stop signal
// came while a TStopDeferral lived.
int InstallStopSignals();

// While one lives, a stop signal is recorded and written to the pipe instead
// of ending the program.
class TStopDeferral {
 public:
  TStopDeferral();
  ~TStopDeferral();
  TStopDeferral(const TStopDeferral&) = delete;
  TStopDeferral& operator=(const TStopDeferral&) = delete;
};

// While one lives, stop signals wait (a few instructions, e.g. between making
// a shared segment and marking it for removal).
class TStopSignalsBlocked {
 public:
  TStopSignalsBlocked();
  ~TStopSignalsBlocked();
  TStopSignalsBlocked(const TStopSignalsBlocked&) = delete;
  TStopSignalsBlocked& operator=(const TStopSignalsBlocked&) = delete;
};

// The deferred stop signal, 0 when none came.
int DeferredStopSignal();

// Ends the program by signal, its default action restored.
[[noreturn]] void DieBySignal(int signal);

}  // namespace tessellon::x11
