"""Processes whose output goes to files, never to pipes.

  LoggedProcess(command, logs, name, label, env=None)
      stdout and stderr in numbered files under the folder `logs`; running(),
      wait(timeout), kill(), stdout(), stderr()

A pipe can be kept open by whatever the process leaves behind (Wine's desktop
processes, a compositor's helpers), and a full pipe stalls the process.
"""
import subprocess
from pathlib import Path

from conditions import TIMEOUT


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
