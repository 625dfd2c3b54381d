"""Helpers for the end-to-end tests: Tessellon.scr under Wine on an X display.

Environment (set by ctest and tools/test.sh's Wine session):
  TESSELLON_BUILD  the Windows build tree (Tessellon.scr, tests/tools/win/probe.exe)
  WINEPREFIX, WINEARCH, WINEDEBUG, WINEDLLOVERRIDES, DISPLAY

What is here:
  start(*args)          a Windows program under Wine (default: the saver); a Program,
                        a LoggedProcess: stdout() and stderr() read its files
  saver_for(test)       the saver for one test case, ended with a key when it ends
  probe(*commands)      runs tests/tools/win/probe.exe, returns its JSON lines (see probe.cpp)
  saver_windows()       top-level windows of running savers
  wait_for(...)         polls a condition with a generous time-out
  settled_screenshot()  the screen once it has stopped changing
  SaverWindowWatch      watches for any visible saver window, inside one probe run
  foreground()          the foreground window's handle
  set_settings(...)     HKCU\\Software\\Tessellon before a start; clear_settings()
  set_policies(...)     the machine's and the user's Software\\Policies\\Tessellon; clear_policies()
  screenshot()          the X screen as an Image; Image.differences(other)
  key(), mouse_to(), mouse_by()   input through xdotool
  desktop_pattern()     a window with a pattern, so the desktop is not uniform
  grid_squares(...)     the saver's grid and cells read off a screenshot
  (wait_for, stays, settled, Image, grid_squares, cells, LoggedProcess, screenshot
  and the input come from tests/support and are named here for the tests)

Every program that start() returns is killed when the test process ends, so no
test leaves a saver running; a test ends its own programs with Program.kill()
or by letting them exit. Wine output goes to files, never to pipes: the desktop
processes that Wine starts would inherit a pipe and keep it open. The files are
removed at the end unless TESSELLON_KEEP_LOGS=1.
"""
import json
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from conditions import TIMEOUT, POLL, wait_for, stays, settled  # noqa: E402,F401
from picture import Image, grid_squares, cells  # noqa: E402,F401
from processes import LoggedProcess, stop_at_exit  # noqa: E402
from xinput import key, mouse_to, mouse_by, mouse_position, screenshot  # noqa: E402,F401

BUILD = Path(os.environ.get("TESSELLON_BUILD", "build/win32")).resolve()
SAVER = BUILD / "Tessellon.scr"
PROBE = BUILD / "tests" / "tools" / "win" / "probe.exe"
WINE = os.environ.get("WINE", "wine")

QUICK_EXIT = 15.0       # seconds: a program that should end "at once" (Wine starts take 1-2 s)
WS_VISIBLE = 0x10000000
WS_POPUP = 0x80000000
WS_CAPTION = 0x00C00000
WS_THICKFRAME = 0x00040000
WS_EX_TOPMOST = 0x00000008
WS_EX_TOOLWINDOW = 0x00000080

_LOGS = Path(tempfile.mkdtemp(prefix="tessellon-e2e-"))


class _Logs:
    """The programs' logs, removed once they are killed at the end."""

    def stop(self):
        if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
            shutil.rmtree(_LOGS, ignore_errors=True)


# Stopped at the end, on ctest's SIGTERM too, after every program started later.
stop_at_exit(_Logs())


class Program(LoggedProcess):
    """A Windows program started under Wine, its output in files; killed when
    the test process ends if it still runs."""

    def __init__(self, path, args):
        if not Path(path).is_file():
            raise FileNotFoundError(f"{path} does not exist (is TESSELLON_BUILD the Windows build tree?)")
        self.args = [str(a) for a in args]
        super().__init__([WINE, path, *self.args], _LOGS, path, " ".join(self.args))
        stop_at_exit(self)

    def stop(self):
        self.kill()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def start(*args, program=SAVER):
    return Program(program, args)


def saver_for(test, *args):
    """The saver (default /s) for one test case, ended when the test ends as a
    user ends it, with a key: that also clears the system's screen-saver-running
    flag, which a killed one leaves set. Killed if the key does not end it; the
    test ends once its windows are gone."""
    saver = start(*(args or ("/s",)))

    def end():
        if saver.running():
            key("space")
            saver.wait(QUICK_EXIT)

    test.addCleanup(lambda: wait_for(lambda: not saver_windows(), "the saver's windows to go"))
    test.addCleanup(saver.kill)
    test.addCleanup(end)
    return saver


def probe(*commands, timeout=TIMEOUT + 30):
    """Runs probe.exe with the commands; returns its JSON lines as dicts. A
    probe that Wine could not start (it printed nothing and failed, as seen
    once on a heavily loaded machine) is started once more; a second such
    failure fails the test with what it said."""
    for attempt in (1, 2):
        p = Program(PROBE, commands)
        code = p.wait(timeout)
        lines = [json.loads(line) for line in p.stdout().splitlines() if line.startswith("{")]
        if lines or code == 0:
            return lines
    raise AssertionError(f"probe {' '.join(map(str, commands))} printed nothing and exited with {code}: "
                         f"{p.stderr()[-2000:]}")


def windows():
    return [w for w in probe("windows") if w["kind"] == "window"]


def saver_windows(pid=None):
    """Top-level windows of Tessellon.scr processes (of one Windows pid if given)."""
    return [w for w in windows()
            if w["image"].lower().endswith("tessellon.scr") and (pid is None or w["pid"] == pid)]


def screen_state():
    """SPI_GETSCREENSAVERRUNNING, cursor and virtual-screen size."""
    return next(s for s in probe("state") if s["kind"] == "state")


class SaverWindowWatch:
    """Watches, inside one probe run that samples every few milliseconds, for
    a visible saver window from the moment it is made; seen() is the first one
    it saw, or None. For "shows nothing": one Wine start, not one per sample."""

    def __init__(self, timeout):
        self.program = Program(PROBE, ["wait-window", "Tessellon.scr", str(int(timeout * 1000))])
        wait_for(lambda: '"watching"' in self.program.stdout() or not self.program.running(), "the probe to watch")

    def seen(self):
        for line in self.program.stdout().splitlines():
            if line.startswith("{") and json.loads(line)["kind"] == "window":
                return json.loads(line)
        return None

    def watching(self):
        return self.program.running()

    def stop(self):
        self.program.kill()


def foreground():
    return next(f for f in probe("foreground-window") if f["kind"] == "foreground-window")["hwnd"]


def wait_window(title=None, timeout=TIMEOUT):
    """Waits, inside one probe run, for a visible saver window (with that title); returns it."""
    args = ["wait-window", "Tessellon.scr", str(int(timeout * 1000))] + ([title] if title else [])
    found = [w for w in probe(*args, timeout=timeout + 30) if w["kind"] == "window"]
    if not found:
        raise AssertionError(f"no visible saver window{' titled ' + title if title else ''} within {timeout} s")
    return found[0]


def covering_window(screen=(1024, 768)):
    """The visible saver window that covers the screen, or None."""
    for w in saver_windows():
        left, top, right, bottom = w["rect"]
        if w["visible"] and left <= 0 and top <= 0 and right >= screen[0] and bottom >= screen[1]:
            return w
    return None


def set_settings(**values):
    """Writes Speed/Size: ints as REG_DWORD, strings as REG_SZ; removes the key first."""
    commands = ["reg-delete"]
    for name, value in values.items():
        commands += ["reg-sz" if isinstance(value, str) else "reg-dword", name, str(value)]
    results = probe(*commands)
    assert all(r.get("ok") for r in results), results


def clear_settings():
    probe("reg-delete")


def set_policies(machine=None, user=None):
    """Writes both policy keys afresh: ints as REG_DWORD, strings as REG_SZ."""
    commands = ["policy-delete"]
    for hive, values in (("machine", machine or {}), ("user", user or {})):
        for name, value in values.items():
            commands += ["policy-sz" if isinstance(value, str) else "policy-dword", hive, name, str(value)]
    results = probe(*commands)
    assert all(r.get("ok") for r in results), results


def clear_policies():
    probe("policy-delete")


def post_close(hwnd):
    probe("post-close", hwnd)


def memory(pid):
    return next(m for m in probe("memory", str(pid)) if m["kind"] == "memory")


def settled_screenshot(unlike=None, timeout=TIMEOUT):
    """The screen once two screenshots in a row are the same (and, if given,
    differ from `unlike`): what was being drawn has reached the screen."""
    deadline = time.monotonic() + timeout
    last = screenshot()
    while True:
        shot = screenshot()
        if shot.data == last.data and (unlike is None or shot.differences(unlike, 1)):
            return shot
        if time.monotonic() > deadline:
            raise AssertionError(f"the screen did not settle within {timeout} s")
        last = shot


def desktop_pattern(left=0, top=0, right=1024, bottom=768, wallpaper=None):
    """Shows the probe's pattern window (or a .bmp file given by its Windows
    path) and waits until it is on the screen, whole; a Program to kill."""
    before = screenshot()
    command = ["wallpaper", wallpaper] if wallpaper else ["pattern"]
    p = Program(PROBE, [*command, left, top, right, bottom])
    settled_screenshot(unlike=before)
    return p


def no_saver_running():
    """Fails at once if a saver from an earlier run is still there (it would hold the mutex)."""
    left = saver_windows()
    assert not left, f"a saver is already running: {left}"
