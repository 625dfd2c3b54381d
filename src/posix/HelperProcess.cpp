#include "HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileDescriptor.h"
#include "StopSignals.h"

namespace tessellon::posix {

namespace {

// Starts the helper in a process group of its own, tied to the program's
// life: it dies with the program whatever ends it (SIGKILL included), and a
// time-out ends the whole group. Between fork and exec the child makes only
// async-signal-safe calls. -1 when no process could be made.
pid_t StartHelper(char* const argv[], int devNull) {
  const pid_t parent = getpid();
  sigset_t all, before;
  sigfillset(&all);
  // No handler of ours may run in the child (a stop handler would write to
  // the program's own pipe, or end the program's helper group): signals wait
  // until the child has reset them.
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the program died before the line above
    setpgid(0, 0);
    if (devNull >= 0) {
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);  // SIGPIPE included
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv);
    _exit(127);
  }
  if (child > 0) setpgid(child, child);  // also here, so the group exists before any kill below
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return child;
}

}  // namespace

THelperResult RunHelper(char* const argv[], std::chrono::milliseconds limit) {
  const TFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
  const pid_t child = StartHelper(argv, devNull.Get());
  if (child < 0) return THelperResult::Failed;
  SetHelperGroup(child);
  const TFd exited(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));

  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t waited = waitpid(child, &status, WNOHANG);
    if (waited == child || (waited < 0 && errno == ECHILD)) {  // ECHILD: reaped elsewhere (SIGCHLD ignored)
      SetHelperGroup(0);
      return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? THelperResult::Done
                                                                              : THelperResult::Failed;
    }
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left < 0) {
      if (kill(-child, SIGKILL) != 0) kill(child, SIGKILL);  // a group that could not be made
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      SetHelperGroup(0);
      return THelperResult::Failed;
    }
    // Without process descriptors (an old kernel), a short poll stands in.
    pollfd exit{exited.Get(), POLLIN, 0};
    if (exited.Get() >= 0) poll(&exit, 1, static_cast<int>(left + 1));
    else poll(nullptr, 0, static_cast<int>(std::min<long long>(left + 1, 5)));
  }
}

}  // namespace tessellon::posix
