"""Helpers for the end-to-end tests: Tessellon.scr under Wine on an X display.

Environment (set by ctest and tools/test.sh's Wine session):
  TESSELLON_BUILD  the Windows build tree (Tessellon.scr, tools/probe.exe)
  WINEPREFIX, WINEARCH, WINEDEBUG, WINEDLLOVERRIDES, DISPLAY

What is here:
  start(*args)          a Windows program under Wine (default: the saver); a Program,
                        a LoggedProcess: stdout() and stderr() read its files
  probe(*commands)      runs tools/probe.exe, returns its JSON lines (see probe.cpp)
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

Every program that start() returns is killed when the test process ends, so no
test leaves a saver running; a test ends its own programs with Program.kill()
or by letting them exit. Wine output goes to files, never to pipes: the desktop
processes that Wine starts would inherit a pipe and keep it open. The files are
removed at the end unless TESSELLON_KEEP_LOGS=1.
"""
import atexit
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BUILD = Path(os.environ.get("TESSELLON_BUILD", "build/win32")).resolve()
SAVER = BUILD / "Tessellon.scr"
PROBE = BUILD / "tools" / "probe.exe"
WINE = os.environ.get("WINE", "wine")

TIMEOUT = 30.0          # seconds: anything that should happen at all
QUICK_EXIT = 15.0       # seconds: a program that should end "at once" (Wine starts take 1-2 s)
POLL = 0.05

WS_VISIBLE = 0x10000000
WS_POPUP = 0x80000000
WS_CAPTION = 0x00C00000
WS_THICKFRAME = 0x00040000
WS_EX_TOPMOST = 0x00000008
WS_EX_TOOLWINDOW = 0x00000080

_LOGS = Path(tempfile.mkdtemp(prefix="tessellon-e2e-"))
_running = []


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


class Program(LoggedProcess):
    """A Windows program started under Wine, its output in files."""

    def __init__(self, path, args):
        if not Path(path).is_file():
            raise FileNotFoundError(f"{path} does not exist (is TESSELLON_BUILD the Windows build tree?)")
        self.args = [str(a) for a in args]
        super().__init__([WINE, path, *self.args], _LOGS, path, " ".join(self.args))
        _running.append(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


@atexit.register
def _kill_all():
    for program in _running:
        program.kill()
    if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
        shutil.rmtree(_LOGS, ignore_errors=True)


# ctest ends a test that runs too long with SIGTERM: clean up then too.
signal.signal(signal.SIGTERM, lambda *_: sys.exit("harness: terminated, programs killed"))


def start(*args, program=SAVER):
    return Program(program, args)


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


def wait_for(condition, what, timeout=TIMEOUT, interval=POLL):
    """Polls condition() until it returns something true; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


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


def stays(condition, what, seconds):
    """Checks that condition() holds throughout the given time (for things that must not happen)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            raise AssertionError(f"{what} no longer held")
        time.sleep(POLL)


def settled(sample, what, quiet=0.5, timeout=TIMEOUT):
    """Polls sample() until it has returned the same value for `quiet` seconds; returns that value
    (for a picture or a count that is still on its way: the condition is that it stopped changing)."""
    deadline = time.monotonic() + timeout
    value, since = sample(), time.monotonic()
    while True:
        time.sleep(POLL)
        now_value, now = sample(), time.monotonic()
        if now_value != value:
            value, since = now_value, now
        elif now - since >= quiet:
            return value
        if now > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what} to settle")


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


# --- the X side -------------------------------------------------------------

def _xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, timeout=30)


def key(name="space"):
    _xdotool("key", name)


def mouse_to(x, y):
    _xdotool("mousemove", x, y)


def mouse_by(dx, dy):
    _xdotool("mousemove_relative", "--", dx, dy)


def mouse_position():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True, capture_output=True,
                         text=True, timeout=30).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


class Image:
    """An RGB screenshot: pixel(x, y) -> (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def __eq__(self, other):
        return isinstance(other, Image) and (self.width, self.height, self.data) == (other.width, other.height,
                                                                                      other.data)

    __hash__ = None

    @classmethod
    def read_ppm(cls, path):
        raw = Path(path).read_bytes()
        fields, pos = [], 0
        while len(fields) < 4:  # magic, width, height, maximum, with comments skipped
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b"#":
                pos = raw.index(b"\n", pos)
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"{path}: not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, raw[pos + 1:pos + 1 + 3 * width * height])

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return [self.pixel(x, y) for x in range(x0, x1)]

    def uniform(self, left, top, right, bottom):
        """The one colour of the rectangle, or None when it has more than one."""
        first = self.pixel(left, top)
        row = bytes(first) * (right - left)
        for y in range(top, bottom):
            i = 3 * (y * self.width + left)
            if self.data[i:i + len(row)] != row:
                return None
        return first

    def same_rect(self, other, left, top, right, bottom):
        for y in range(top, bottom):
            i, j = 3 * (y * self.width + left), 3 * (y * self.width + right)
            if self.data[i:j] != other.data[i:j]:
                return False
        return True

    def differences(self, other, limit=10):
        """Up to `limit` (x, y, mine, other) where the images differ; [] when equal."""
        if (self.width, self.height) != (other.width, other.height):
            return [("size", (self.width, self.height), (other.width, other.height))]
        if self.data == other.data:
            return []
        found = []
        for i in range(0, len(self.data), 3):
            if self.data[i:i + 3] != other.data[i:i + 3]:
                y, x = divmod(i // 3, self.width)
                found.append((x, y, self.pixel(x, y), other.pixel(x, y)))
                if len(found) >= limit:
                    break
        return found

    def save(self, path):
        Path(path).write_bytes(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data)


def screenshot(path=None):
    """The whole X screen (root window) now; kept in `path` if one is given."""
    target = Path(path) if path else _LOGS / "screenshot.ppm"
    subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", f"ppm:{target}"], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=60)
    image = Image.read_ppm(target)
    if not path:
        target.unlink()
    return image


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


# --- the saver's picture ----------------------------------------------------

def grid_squares(shot, before, cube, offset=0):
    """Reads the saver's first cycle off a screenshot, given the desktop before it.

    Returns (line_colour, squares) where squares maps (column, row) to "cell"
    (the square's visible part, C - 4 pixels a side, is one colour that the
    desktop did not have there), "desktop" (unchanged) or "other". Lines are
    5 pixels thick at offset + k * cube; a cell starts on the last pixel of the
    line above and left of it. Raises AssertionError when the lines are not
    whole lines of one colour.
    """
    width, height = shot.width, shot.height
    line = shot.pixel(max(offset, 0), max(offset, 0))
    # The first four pixels of every line are line colour along the whole screen;
    # the fifth belongs to the cells where there are cells.
    for start in range(offset, max(width, height), cube):
        for d in range(4):
            y, x = start + d, start + d
            if 0 <= y < height and shot.uniform(0, y, width, y + 1) != line:
                raise AssertionError(f"row {y} is not a whole grid line of colour {line}")
            if 0 <= x < width and shot.uniform(x, 0, x + 1, height) != line:
                raise AssertionError(f"column {x} is not a whole grid line of colour {line}")
    squares = {}
    for column, left in enumerate(range(offset + 4, width, cube)):
        for row, top in enumerate(range(offset + 4, height, cube)):
            box = (max(left, 0), max(top, 0), min(left + cube - 4, width), min(top + cube - 4, height))
            if box[0] >= box[2] or box[1] >= box[3]:
                continue
            # The desktop's part of a square leaves out the line's fifth pixels.
            inner = (max(box[0], left + 1), max(box[1], top + 1), box[2], box[3])
            colour = shot.uniform(*box)
            if colour is not None and not shot.same_rect(before, *box):
                squares[column, row] = "cell"
            elif (inner[0] < inner[2] and inner[1] < inner[3] and shot.same_rect(before, *inner)
                  and (top < 0 or shot.uniform(box[0], top, box[2], top + 1) == line)
                  and (left < 0 or shot.uniform(left, box[1], left + 1, box[3]) == line)):
                squares[column, row] = "desktop"
            else:
                squares[column, row] = "other"
    return line, squares
