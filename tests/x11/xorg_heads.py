"""A real X server with several heads side by side, for tests that need more
than one monitor: Xorg with the dummy video driver, one device and screen per
head, joined by Xinerama into one root. (Xvfb's Xinerama puts every head at
(0, 0).) Needs root (Xorg) and Debian's xserver-xorg-core and
xserver-xorg-video-dummy.

    from xorg_heads import XorgHeads
    with XorgHeads([(1280, 800, 0, 0), (1024, 768, 1280, 0)]) as server:
        env = {"DISPLAY": server.display}   # root: server.width x server.height

A head is (width, height, left, top); the first one listed is Xinerama's head
0, the primary, wherever it lies. From a shell, the command runs with DISPLAY
set and the server ends with it (its exit status is the command's):

    python3 tests/x11/xorg_heads.py 1024x768+1280+0 1280x800+0+0 -- COMMAND...
"""
import os
import re
import selectors
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

START_TIMEOUT = 60.0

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


def config(heads, depth=24):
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


class XorgHeads:
    """Xorg on a free display number (it picks one: -displayfd) with the given
    heads; its config and log in a folder of its own. display is ":N";
    width x height is the root's size (the union of the heads)."""

    def __init__(self, heads, depth=24):
        if not heads:
            raise ValueError("XorgHeads needs at least one head")
        self.heads = [tuple(int(v) for v in head) for head in heads]
        self.width = max(left + w for w, _, left, _ in self.heads)
        self.height = max(top + h for _, h, _, top in self.heads)
        self.folder = Path(tempfile.mkdtemp(prefix="tessellon-xorg-"))
        conf = self.folder / "xorg.conf"
        conf.write_text(config(self.heads, depth))
        (self.folder / "conf.d").mkdir()  # none of the machine's own snippets
        self.log = self.folder / "Xorg.log"
        read, write = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xorg", "-displayfd", str(write), "-config", str(conf), "-configdir", str(self.folder / "conf.d"),
                 "-logfile", str(self.log), "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-quiet"],
                pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write)
        number = self._number(read)
        if not number:
            self.stop()
            raise RuntimeError(f"Xorg did not start with heads {self.heads}; see {self.log}:\n{self._log_tail()}")
        self.display = f":{number}"

    def _number(self, read):
        """The display number Xorg writes once it listens, or "" when it dies
        first or takes longer than START_TIMEOUT."""
        deadline = time.monotonic() + START_TIMEOUT
        text = b""
        with selectors.DefaultSelector() as selector, os.fdopen(read, "rb", buffering=0) as pipe:
            selector.register(pipe, selectors.EVENT_READ)
            while b"\n" not in text and time.monotonic() < deadline:
                if selector.select(timeout=0.5):
                    chunk = pipe.read(64)
                    if not chunk:
                        break
                    text += chunk
                elif self.process.poll() is not None:
                    break
        return text.decode(errors="replace").strip() if b"\n" in text else ""

    def _log_tail(self):
        try:
            lines = self.log.read_text(errors="replace").splitlines()
        except OSError:
            return "(no log)"
        return "\n".join(line for line in lines if "(EE)" in line) or "\n".join(lines[-20:])

    def xinerama_heads(self):
        """The heads as the server reports them: [(width, height, left, top)] in head order."""
        out = subprocess.run(["xdpyinfo", "-display", self.display, "-ext", "XINERAMA"], capture_output=True,
                             text=True, timeout=30).stdout
        return [tuple(int(v) for v in m) for m in re.findall(r"head #\d+: (\d+)x(\d+) @ (\d+),(\d+)", out)]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def parse_head(text):
    """'WxH+L+T' -> (W, H, L, T)."""
    m = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", text)
    if not m:
        raise ValueError(f"a head is WIDTHxHEIGHT+LEFT+TOP, not {text!r}")
    return tuple(int(v) for v in m.groups())


def main(argv):
    if "--" not in argv or argv.index("--") == 0 or argv.index("--") == len(argv) - 1:
        print("usage: xorg_heads.py WxH+L+T [WxH+L+T...] -- COMMAND...", file=sys.stderr)
        return 2
    split = argv.index("--")
    try:
        heads = [parse_head(a) for a in argv[:split]]
    except ValueError as error:
        print(f"xorg_heads.py: {error}", file=sys.stderr)
        return 2
    with XorgHeads(heads) as server:
        return subprocess.run(argv[split + 1:], env=dict(os.environ, DISPLAY=server.display)).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
