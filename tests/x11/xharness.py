"""Helpers for the X11 module's tests: tessellon on a virtual X server of its own.

Environment (set by ctest): TESSELLON_X11_BUILD, the native build tree
(src/x11/tessellon, tests/tools/x11/x11_host).

What is here:
  Module(*args, env=)   the module, its output in files; wait(), terminate()
  Host(l, t, w, h)      a window with a known picture (tests/tools/x11/x11_host)
  request(*args)        one thing another client does to a window (x11_host -...)
  desktop_display(test, geometry)
                        a server for one test with a Host over all of it
  windowed_module(test, *args)
                        a bare server for one test, the module in a window of
                        its own there: (module, window id)
  segments(pid)         shared-memory segments that a process created
  unmarked_segments(pid) those of them not marked for removal (they outlive
                        every process)
  Peer(*args)           another client (tests/tools/x11/x11_peer): an ARGB or an
                        InputOnly window, or a server grab
  PutCounter()          the images clients put into windows, counted by the
                        server's RECORD extension (tests/tools/x11/x11_puts)
  visible_window(name)  the id of a visible window of that name, or None
  crop(image, rect)     part of a screenshot as an Image
  from tests/support: LoggedProcess, Image, screenshot, wait_for, stays,
  settled, key, mouse_to, grid_squares, cells, colours_without_255, cpu_seconds,
  and the X servers Xvfb(geometry, private_ipc) and XorgHeads(heads) (ServerError)

Everything started here is ended when the test process ends.
"""
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from conditions import wait_for, stays, settled  # noqa: E402,F401
from picture import Image, grid_squares, cells, colours_without_255  # noqa: E402,F401
from processes import LoggedProcess  # noqa: E402
from procstat import cpu_seconds  # noqa: E402,F401
from xinput import screenshot, key, mouse_to  # noqa: E402,F401
from xservers import Xvfb, XorgHeads, ServerError  # noqa: E402,F401

BUILD = Path(os.environ.get("TESSELLON_X11_BUILD", "build/native")).resolve()
MODULE = BUILD / "src" / "x11" / "tessellon"
HOST = BUILD / "tests" / "tools" / "x11" / "x11_host"
PEER = BUILD / "tests" / "tools" / "x11" / "x11_peer"
PUTS = BUILD / "tests" / "tools" / "x11" / "x11_puts"

TIMEOUT = 30.0
QUICK_EXIT = 20.0   # a module told to end, or refusing its input (a sanitizer build's exit, on a loaded machine)

_LOGS = Path(tempfile.mkdtemp(prefix="tessellon-x11-"))
_started = []


def _cleanup():
    for thing in reversed(_started):
        thing.stop()
    if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
        shutil.rmtree(_LOGS, ignore_errors=True)


atexit.register(_cleanup)
signal.signal(signal.SIGTERM, lambda *_: sys.exit("xharness: terminated"))


def log_dir():
    return _LOGS


class Module(LoggedProcess):
    """tessellon with the given arguments; stdout and stderr in files. An env
    value of None takes that variable out of the module's environment."""

    def __init__(self, *args, env=None, program=MODULE):
        environment = dict(os.environ)
        environment.update(env or {})
        environment = {k: v for k, v in environment.items() if v is not None}
        self.args = [str(a) for a in args]
        super().__init__([program, *self.args], _LOGS, program, "tessellon " + " ".join(self.args), env=environment)
        _started.append(self)

    def terminate(self, timeout=QUICK_EXIT):
        self.process.terminate()
        return self.wait(timeout)

    def stop(self):
        self.kill()


def run(*args, env=None, timeout=QUICK_EXIT):
    """Runs the module to its end: (exit code, stdout, stderr)."""
    m = Module(*args, env=env)
    return m.wait(timeout), m.stdout(), m.stderr()


class Host:
    """A window with a known picture at (left, top), width x height."""

    def __init__(self, left, top, width, height):
        self.rect = (left, top, left + width, top + height)
        self.process = subprocess.Popen([str(HOST), str(left), str(top), str(width), str(height)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        self.process.stdout.close()
        if not line:
            raise AssertionError("x11_host did not start")
        self.window = int(line)
        _started.append(self)

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(30)


def request(*args):
    """x11_host -vroot WINDOW, -protocol WINDOW ATOM or -free-gcs WINDOW."""
    subprocess.run([str(HOST), *(str(a) for a in args)], check=True, timeout=30)


def desktop_display(test, geometry, private_ipc=False):
    """For one test: an X server of its own, covered by a host window with a
    known picture; returns the picture as the screen shows it."""
    server = Xvfb(geometry, private_ipc).use()
    test.addCleanup(server.stop)
    host = Host(0, 0, server.width, server.height)
    test.addCleanup(host.stop)
    return desktop_shown()


def windowed_module(test, *args):
    server = Xvfb("640x480x24").use()
    test.addCleanup(server.stop)
    module = Module("-window", *args)
    test.addCleanup(module.stop)
    return module, wait_for(lambda: visible_window("Tessellon"), "the module's window")


def desktop_shown():
    """A screenshot once a host's picture is on the screen (the root is black)."""
    def shown():
        shot = screenshot()
        return shot if shot.pixel(0, 0) != (0, 0, 0) else None
    return wait_for(shown, "the desktop picture")


def segments(pid):
    """Ids of the shared-memory segments that process pid created and that still exist."""
    out = subprocess.run(["ipcs", "-m", "-p"], check=True, capture_output=True, text=True, timeout=30).stdout
    found = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[0].isdigit() and fields[2] == str(pid):
            found.append(int(fields[0]))
    return found


def assert_segments_gone(pid, what="a shared-memory segment outlived the module"):
    """After the module at pid ended: each of its segments is marked for removal at once, and gone
    once the server has let go of it too (which a loaded server may do a moment later)."""
    left = unmarked_segments(pid)
    if left:
        raise AssertionError(f"{what}: segments {left} not marked for removal")
    wait_for(lambda: not segments(pid), f"the server to let go of the module's segments ({what})")


def unmarked_segments(pid):
    """Ids of the segments that process pid created and that are not marked for removal."""
    found = []
    with open("/proc/sysvipc/shm") as table:
        next(table)
        for line in table:
            fields = line.split()
            # key shmid perms size cpid ...; perms carries SHM_DEST (0o1000)
            if fields[4] == str(pid) and not int(fields[2], 8) & 0o1000:
                found.append(int(fields[1]))
    return found


class _Tool:
    """A test tool that prints one line once it is ready and ends at the end of its stdin."""

    def __init__(self, program, *args):
        if not Path(program).exists():
            raise AssertionError(f"{program} was not built (x11_puts needs libxtst-dev, which tools/setup.sh installs)")
        self.process = subprocess.Popen([str(program), *map(str, args)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.line = self.process.stdout.readline().strip()
        if not self.line:
            raise AssertionError(f"{Path(program).name} {' '.join(map(str, args))} did not start")
        _started.append(self)

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(30)


class Peer(_Tool):
    """x11_peer argb|input-only LEFT TOP WIDTH HEIGHT (window: its id), or x11_peer grab."""

    def __init__(self, *args):
        super().__init__(PEER, *args)
        self.window = int(self.line) if self.line.isdigit() else None

    def translucent_pixels(self):
        """For an argb window: how many of its pixels are not opaque."""
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        return int(self.process.stdout.readline())


class PutCounter(_Tool):
    def __init__(self):
        super().__init__(PUTS)

    def counts(self):
        """(ShmPutImage, PutImage) requests that the server has handled so far."""
        self.process.stdin.write("\n")
        self.process.stdin.flush()
        shm, core = self.process.stdout.readline().split()
        return int(shm), int(core)


def visible_window(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], capture_output=True,
                         text=True, timeout=30).stdout.split()
    return int(out[0]) if out else None


def crop(image, rect):
    left, top, right, bottom = rect
    rows = [image.data[3 * (y * image.width + left):3 * (y * image.width + right)] for y in range(top, bottom)]
    return Image(right - left, bottom - top, b"".join(rows))


def alive(pid):
    """True while pid runs (a zombie that its new parent has not reaped yet is dead)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def helper_home():
    """A HOME whose settings let xscreensaver-getimage grab the desktop, and nothing else."""
    home = _LOGS / "home"
    home.mkdir(exist_ok=True)
    (home / ".xscreensaver").write_text("grabDesktopImages: True\nchooseRandomImages: False\n"
                                        "grabVideoFrames: False\n")
    return home
