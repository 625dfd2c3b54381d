"""The XScreenSaver daemon for the tests, run as the unprivileged user (it
starts no module as root), in an environment of nothing but what it is given.

  as_user(env, *command)       the command line that runs command as that user with only env
  Daemon(env, log)             xscreensaver -no-splash -verbose on env's DISPLAY, its output in
                               the file log; start() returns once it answers, command(*args)
                               runs xscreensaver-command, stop() asks it to exit (then kills
                               it); a context manager, and stopped when the process ends

env holds at least HOME (a folder that user owns, with its .xscreensaver),
PATH and DISPLAY.
"""
import subprocess

from conditions import wait_for
from processes import forget, stop_at_exit
from unprivileged import AS_USER

EXIT_TIMEOUT = 15.0


def as_user(env, *command):
    return [*AS_USER, "env", "-i", *(f"{k}={v}" for k, v in env.items()), *map(str, command)]


class Daemon:
    def __init__(self, env, log):
        self.env, self.log = env, log
        self.process = None

    def start(self):
        with open(self.log, "wb") as out:
            self.process = subprocess.Popen(as_user(self.env, "xscreensaver", "-no-splash", "-verbose"),
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        stop_at_exit(self)
        try:
            wait_for(lambda: self.process.poll() is not None or self.command("-version").returncode == 0,
                     "the daemon to answer")
            if self.process.poll() is not None:
                raise AssertionError(f"the daemon exited with {self.process.returncode}: {self.said()[-2000:]}")
        except BaseException:
            self.stop()
            raise
        return self

    def command(self, *args, timeout=30):
        """xscreensaver-command with the arguments, as the daemon's user: its exit code and output."""
        return subprocess.run(as_user(self.env, "xscreensaver-command", *args), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    def said(self):
        return self.log.read_text(errors="replace")

    def stop(self):
        forget(self)
        if self.process and self.process.poll() is None:
            try:
                self.command("-exit")
                self.process.wait(EXIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
