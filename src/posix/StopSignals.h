#pragma once
// SIGTERM, SIGINT and SIGHUP: the signals that end the Linux programs. Both
// ignore SIGPIPE and end, in the end, by the very signal (so a daemon or an
// idle runner logs a normal stop and a caller sees the signal's status). They
// differ in when the program ends, so each installs one of two handlers:
//
// - InstallStopAtOnce (the X11 module): the handler itself ends the helper's
//   process group, should one run, and the program, by that signal. The main
//   thread may be blocked in an X call on a grabbed or stopped server, and
//   nothing needs it then: the shared segment is marked for removal as soon
//   as it is made, the server frees everything else with the connection.
// - InstallStopPipe (the Wayland program): the handler only writes the
//   signal's number to a self-pipe; the event loop reads it, releases every
//   object and then ends by that signal (DieBySignal). The compositor never
//   blocks the loop, and its objects are ended by request.
#include <sys/types.h>

namespace tessellon::posix {

// The handler ends the helper group (SetHelperGroup) and then the program by
// the signal, at once; one handler at a time. Ignores SIGPIPE.
void InstallStopAtOnce();

// The process group that a stop signal ends with the program under
// InstallStopAtOnce (0: none). The helper dies with the program anyway; its
// group takes what it started too.
void SetHelperGroup(pid_t group);

// The handler writes the signal's number to a self-pipe, readable once the
// program is to end. Installs the handlers (once) and ignores SIGPIPE; returns
// the pipe's read end. Throws std::system_error when no pipe can be made.
int InstallStopPipe();
// The read end, or -1 before InstallStopPipe.
int StopSignalFd();

// While one lives, stop signals wait (a few instructions, e.g. between making
// a shared segment and marking it for removal).
class TStopSignalsBlocked {
 public:
  TStopSignalsBlocked();
  ~TStopSignalsBlocked();
  TStopSignalsBlocked(const TStopSignalsBlocked&) = delete;
  TStopSignalsBlocked& operator=(const TStopSignalsBlocked&) = delete;
};

// Ends the program by signal, its default action restored and the signal
// unblocked. Only async-signal-safe calls: it also runs inside the handler.
[[noreturn]] void DieBySignal(int signal);

}  // namespace tessellon::posix
