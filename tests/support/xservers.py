"""X servers for the tests and the scripts, each on a display number that it
picks itself (-displayfd) and confirmed by that number and its screen size.

  Xvfb(geometry="1024x768x24", private_ipc=False)
      a virtual screen; with private_ipc=True in an IPC namespace of its own,
      where no shared-memory segment of its clients can be attached
  XorgHeads(heads, depth=24)
      Xorg with the dummy video driver, one device and screen per head, joined
      by Xinerama into one root (Xvfb's Xinerama puts every head at (0, 0));
      a head is (width, height, left, top), the first one listed is head 0,
      the primary, wherever it lies. Needs root and Debian's
      xserver-xorg-core and xserver-xorg-video-dummy.
  parse_head("WxH+L+T")  -> (W, H, L, T)

Each server has .display (":N"), .width and .height (the root's size),
.process, env() (this environment with DISPLAY pointing at it), use() (sets
DISPLAY here, returns the server), stop(), and is a context manager:

    with XorgHeads([(1280, 800, 0, 0), (1024, 768, 1280, 0)]) as server:
        subprocess.run(COMMAND, env=server.env())

A server that exits or stays silent at its start raises ServerError with what
it said. Every server started here is stopped when the process ends, also
when it is sent SIGTERM (ctest's time-out) and nothing else handles that.
"""
import os
import re
import selectors
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from processes import forget, stop_at_exit

START_TIMEOUT = 60.0    # seconds: a server's start on a loaded machine
STOP_TIMEOUT = 30.0


class ServerError(RuntimeError):
    """A server that did not start; the message says what it said."""


def screen_size(display):
    """(width, height) of the display's first screen, or None when it does not answer."""
    try:
        result = subprocess.run(["xdpyinfo", "-display", display], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    for line in result.stdout.splitlines():
        if line.strip().startswith("dimensions:"):
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    return None


class _Server:
    """A server started with -displayfd: it writes its number once it accepts connections."""

    name = "X server"
    keep_failed = False     # the folder of a server that did not start (where its log names it)

    def _start(self, command, folder):
        self.folder = folder
        self.log = folder / f"{self.name}.log"
        read, write = os.pipe()
        try:
            with open(self.log, "wb") as log:
                self.process = subprocess.Popen([*command, "-displayfd", str(write)],
                                                pass_fds=(write,), stdin=subprocess.DEVNULL,
                                                stdout=subprocess.DEVNULL, stderr=log)
        finally:
            os.close(write)
        stop_at_exit(self)
        number = self._number(read)
        if not number.isdigit():
            said = self._said()
            self.stop(keep_folder=self.keep_failed)
            raise ServerError(f"{self.name} {self.describe()} did not start: {said}")
        self.display = f":{number}"
        size = screen_size(self.display)
        if self.process.poll() is not None or size != (self.width, self.height):
            self.stop(keep_folder=self.keep_failed)
            raise ServerError(f"display {self.display} is not the {self.name} started here "
                              f"(its screen: {size}, expected {(self.width, self.height)})")

    def _number(self, read):
        """The number the server writes, or "" when it dies first or takes longer than START_TIMEOUT."""
        deadline = time.monotonic() + START_TIMEOUT
        text = b""
        with selectors.DefaultSelector() as selector, os.fdopen(read, "rb", buffering=0) as pipe:
            selector.register(pipe, selectors.EVENT_READ)
            while b"\n" not in text and time.monotonic() < deadline:
                if selector.select(timeout=0.5):
                    chunk = pipe.read(64)
                    if not chunk:
                        break  # it closed its end: ended, or will
                    text += chunk
                elif self.process.poll() is not None:
                    break
        return text.decode(errors="replace").strip() if b"\n" in text else ""

    def _said(self):
        if self.process.poll() is None:
            what = f"no display number within {START_TIMEOUT:.0f} s"
        else:
            what = f"it exited with {self.process.returncode}"
        tail = self._log_tail()
        return f"{what}; {tail}" if tail else what

    def _log_tail(self):
        try:
            lines = [line for line in self.log.read_text(errors="replace").splitlines() if line.strip()]
        except OSError:
            return ""
        return " / ".join(lines[-5:])

    def describe(self):
        return f"{self.width}x{self.height}"

    def env(self, base=None):
        return dict(os.environ if base is None else base, DISPLAY=self.display)

    def use(self):
        os.environ["DISPLAY"] = self.display
        return self

    def stop(self, keep_folder=False):
        forget(self)
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not keep_folder and os.environ.get("TESSELLON_KEEP_LOGS") != "1":
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def _numbers(pattern, form, text):
    m = re.fullmatch(pattern, text)
    if not m:
        raise ValueError(f"{form}, not {text!r}")
    return tuple(int(v) for v in m.groups())


def parse_geometry(text):
    """'WxHxD' -> (W, H, D)."""
    return _numbers(r"(\d+)x(\d+)x(\d+)", "a screen is WIDTHxHEIGHTxDEPTH", text)


class Xvfb(_Server):
    name = "Xvfb"

    def __init__(self, geometry="1024x768x24", private_ipc=False):
        self.width, self.height, _ = parse_geometry(geometry)
        self.geometry = geometry
        self._start(["unshare", "--ipc"] * private_ipc +
                    ["Xvfb", "-screen", "0", geometry, "-nolisten", "tcp", "-br"],
                    Path(tempfile.mkdtemp(prefix="tessellon-xvfb-")))

    def describe(self):
        return self.geometry


# Wide ranges: the dummy driver has no monitor, any mode the sizes need passes.
_MONITOR = """\
Section "Monitor"
  Identifier "monitor{n}"
  HorizSync 5-1000
  VertRefresh 5-1000
  Modeline "{w}x{h}" {clock:.2f} {w} {hs} {he} {ht} {h} {vs} {ve} {vt}
EndSection
Section "Device"
  Identifier "device{n}"
  Driver "dummy"
  VideoRam {ram}
EndSection
Section "Screen"
  Identifier "screen{n}"
  Device "device{n}"
  Monitor "monitor{n}"
  DefaultDepth {depth}
  SubSection "Display"
    Depth {depth}
    Modes "{w}x{h}"
    Virtual {w} {h}
  EndSubSection
EndSection
"""

_FLAGS = """\
Section "ServerFlags"
  Option "Xinerama" "on"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
"""


def xorg_config(heads, depth=24):
    """The xorg.conf text for heads [(width, height, left, top), ...]."""
    parts = [_FLAGS]
    for n, (w, h, _, _) in enumerate(heads):
        ht, vt = w + 160, h + 30
        ram = max(16384, (w * h * 4 * 2) // 1024 + 4096)  # KiB: the frame buffer twice, and spare
        parts.append(_MONITOR.format(n=n, w=w, h=h, hs=w + 16, he=w + 96, ht=ht, vs=h + 3, ve=h + 9, vt=vt,
                                     clock=ht * vt * 60 / 1e6, ram=ram, depth=depth))
    placed = "\n".join(f'  Screen {n} "screen{n}" {left} {top}' for n, (_, _, left, top) in enumerate(heads))
    parts.append(f'Section "ServerLayout"\n  Identifier "heads"\n{placed}\nEndSection\n')
    return "".join(parts)


def parse_head(text):
    """'WxH+L+T' -> (W, H, L, T)."""
    return _numbers(r"(\d+)x(\d+)\+(\d+)\+(\d+)", "a head is WIDTHxHEIGHT+LEFT+TOP", text)


class XorgHeads(_Server):
    """Its config and log in a folder of its own (kept when it fails to start)."""

    name = "Xorg"
    keep_failed = True

    def __init__(self, heads, depth=24):
        if not heads:
            raise ValueError("XorgHeads needs at least one head")
        self.heads = [tuple(int(v) for v in head) for head in heads]
        self.width = max(left + w for w, _, left, _ in self.heads)
        self.height = max(top + h for _, h, _, top in self.heads)
        folder = Path(tempfile.mkdtemp(prefix="tessellon-xorg-"))
        conf = folder / "xorg.conf"
        conf.write_text(xorg_config(self.heads, depth))
        (folder / "conf.d").mkdir()  # none of the machine's own snippets
        # Xorg writes its own log (-logfile); its stderr goes beside it.
        self.xorg_log = folder / "Xorg.0.log"
        self._start(["Xorg", "-config", str(conf), "-configdir", str(folder / "conf.d"), "-logfile",
                     str(self.xorg_log), "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-quiet"],
                    folder)

    def describe(self):
        return " ".join(f"{w}x{h}+{left}+{top}" for w, h, left, top in self.heads)

    def _log_tail(self):
        try:
            lines = self.xorg_log.read_text(errors="replace").splitlines()
        except OSError:
            return super()._log_tail()
        errors = [line.split("(EE)", 1)[1].strip() for line in lines if "(EE)" in line]
        errors = [e for e in errors if e and not e.startswith(("Please", "Server terminated"))]
        return f"see {self.xorg_log}: " + " / ".join(errors[-3:] or lines[-5:])

    def xinerama_heads(self):
        """The heads as the server reports them: [(width, height, left, top)] in head order."""
        out = subprocess.run(["xdpyinfo", "-display", self.display, "-ext", "XINERAMA"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=30).stdout
        return [tuple(int(v) for v in m) for m in re.findall(r"head #\d+: (\d+)x(\d+) @ (\d+),(\d+)", out)]
