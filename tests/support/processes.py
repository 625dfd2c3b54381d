"""Processes whose output goes to files, never to pipes, and what is ended
when the test process ends.

  LoggedProcess(command, logs, name, label, env=None)
      stdout and stderr in numbered files under the folder `logs`; running(),
      wait(timeout), kill(), stdout(), stderr()
  stop_at_exit(thing)   thing.stop() when this process ends, the last started
                        first, also when it is sent SIGTERM (ctest's time-out)
                        and nothing else handles that; returns thing
  forget(thing)         thing has stopped already: not again at the end

A pipe can be kept open by whatever the process leaves behind (Wine's desktop
processes, a compositor's helpers), and a full pipe stalls the process.
"""
import atexit
import signal
import subprocess
import sys
from pathlib import Path

from conditions import TIMEOUT

_running = []


def stop_at_exit(thing):
    if not _running:
        _end_on_sigterm()
    _running.append(thing)
    return thing


def forget(thing):
    if thing in _running:
        _running.remove(thing)


@atexit.register
def _stop_all():
    for thing in reversed(list(_running)):
        thing.stop()


def _end_on_sigterm():
    """SIGTERM as an exit, so that the stops above run; only where nothing else handles it."""
    try:
        if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
            signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated: what the test started is stopped"))
    except ValueError:
        pass  # not the main thread: whoever owns the signals ends the process


class LoggedProcess:
    """A process whose stdout and stderr go to numbered files in logs (never
    pipes); `label` names it in failures. The X11 tests' module is one too."""

    def __init__(self, command, logs, name, label, env=None):
        n = len(list(logs.iterdir()))
        stem = Path(name).stem
        self.stdout_path, self.stderr_path = logs / f"{n:03d}-{stem}.out", logs / f"{n:03d}-{stem}.err"
        self.label = label
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([str(c) for c in command], stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=err, env=env)
        self.pid = self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=TIMEOUT):
        """The exit code; fails the test (killing the process) if it does not end in time."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"{self.label} did not end within {timeout} s")

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")
