"""Wine sessions for the Windows program's tests and scripts.

  WineSession(build=None, prefix=None, arch=None, display=None,
              screen="1024x768x24", prepare=(), desktop=True)
      start(): the prefix (default BUILD/wineprefix) made if need be
      (wineboot -i, then wineserver -w, then a ready marker), the X display
      given or an Xvfb of that screen of its own (.server), each command of
      `prepare` run by wine (before the desktop: registry values it reads at
      its start), then the server kept running (wineserver -p) and the
      desktop started with no pipe attached; with desktop=False neither, so
      that the server ends with its last program
      stop(): wineserver -k of its own WINEPREFIX, then its Xvfb
      env(base=None): base (default this environment) with DISPLAY, WINEPREFIX,
      WINEARCH, WINEDEBUG and WINEDLLOVERRIDES; use() sets them here
      a context manager, and stopped when the process ends
  start_server(env), stop_server(env)
      the kept server and the desktop alone, for a session whose display is
      moved and moved back

The prefix's architecture is `arch`, else the build's (the file `winearch`
its configure step writes), else win32. Wine's output goes nowhere: the
desktop and service processes that the first program of a session starts
would inherit a pipe and keep it open.
"""
import os
import subprocess
from pathlib import Path

from processes import forget, stop_at_exit
from xservers import Xvfb

WINE = os.environ.get("WINE", "wine")
BOOT_TIMEOUT = 300.0
QUIET_TIMEOUT = 300.0
STOP_TIMEOUT = 60.0
READY = ".tessellon-ready"


class WineError(RuntimeError):
    """A session that could not be made."""


def _quietly(env, *command, timeout=QUIET_TIMEOUT, must_end=True):
    """Runs a command with no input and its output nowhere; its exit status (None when it
    was ended at its time-out and need not have ended)."""
    try:
        return subprocess.run([str(c) for c in command], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        if must_end:
            raise WineError(f"{' '.join(map(str, command))} did not end within {timeout:.0f} s")
        return None


def start_server(env):
    """A fresh server of env's prefix, kept running, and its desktop."""
    _quietly(env, "wineserver", "-k")
    _quietly(env, "wineserver", "-p")
    _quietly(env, WINE, "cmd.exe", "/c", "exit")


def stop_server(env):
    """Ends every process of env's prefix and waits a while for its server to go (not
    for ever: another session of the same prefix may start one anew)."""
    _quietly(env, "wineserver", "-k")
    _quietly(env, "wineserver", "-w", timeout=STOP_TIMEOUT, must_end=False)


class WineSession:
    def __init__(self, build=None, prefix=None, arch=None, display=None, screen="1024x768x24", prepare=(),
                 desktop=True):
        self.build = Path(build).resolve() if build else None
        if prefix is None:
            if self.build is None:
                raise ValueError("a Wine session needs a build tree or a prefix")
            prefix = self.build / "wineprefix"
        self.prefix = Path(prefix).resolve()
        if arch is None and self.build and (self.build / "winearch").is_file():
            arch = (self.build / "winearch").read_text().strip()
        self.arch = arch or "win32"
        self.display, self.screen, self.prepare, self.desktop = display, screen, list(prepare), desktop
        self.server = None
        self.started = False

    def variables(self):
        found = {"WINEPREFIX": str(self.prefix), "WINEARCH": self.arch, "WINEDEBUG": "-all",
                 "WINEDLLOVERRIDES": "mscoree,mshtml="}
        if self.display:
            found["DISPLAY"] = self.display
        return found

    def env(self, base=None):
        return {**(os.environ if base is None else base), **self.variables()}

    def use(self):
        os.environ.update(self.variables())
        return self

    def start(self):
        if self.build is not None and not self.build.is_dir():
            raise WineError(f"{self.build} is not a build tree")
        self.started = True
        stop_at_exit(self)
        try:
            self._make_prefix()
            if not self.display:
                self.server = Xvfb(self.screen)
                self.display = self.server.display
            env = self.env()
            _quietly(env, "wineserver", "-k")  # whatever ran in the prefix before
            for command in self.prepare:
                _quietly(env, WINE, *command)
            if self.desktop:
                start_server(env)
            elif self.prepare:
                _quietly(env, "wineserver", "-k")
        except BaseException:
            self.stop()
            raise
        return self

    def _make_prefix(self):
        ready = self.prefix / READY
        if ready.exists():
            return
        # With no display: nothing of the first start needs one.
        env = {k: v for k, v in self.env().items() if k != "DISPLAY"}
        status = _quietly(env, "wineboot", "-i", timeout=BOOT_TIMEOUT)
        if status != 0:
            raise WineError(f"wineboot -i could not make the {self.arch} prefix {self.prefix} (status {status})")
        # The server is waited for, so that the first program does not race the prefix's first start.
        _quietly(env, "wineserver", "-w", timeout=BOOT_TIMEOUT)
        ready.touch()

    def stop(self):
        forget(self)
        if self.started:
            self.started = False
            stop_server(self.env())
        if self.server:
            self.server.stop()
            self.server, self.display = None, None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
