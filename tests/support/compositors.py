#!/usr/bin/env python3
"""The Wayland compositors the tests and the scripts run: a headless sway or a
headless KWin of their own, as the unprivileged user (sway refuses root) with
a home and runtime folder of their own (mode 0700).

  Sway(outputs=1)       HEADLESS-1...: env for clients, run(), msg(),
                        outputs(), create_output(), show_desktop(...),
                        grab(name), key(name), stop()
  KWin(outputs, width, height, scale, allowed)
                        Virtual-0...: env for clients (bus included), run(),
                        grab(output), show_desktop(output, seed), key(code),
                        stop()
  kwin_available()      why KWin cannot run here, or None
  desktop_png(path, w, h, seed)   a picture with structure, as swaybg shows it
  stop_at_exit(thing)   thing.stop() when the process ends (tests/support/processes.py)
  sway_with_desktops(outputs, mode, scale, picture), kwin_with_desktops(...)
                        a compositor with a picture on every output, as a
                        context yielding its clients' environment (serve.py's
                        kinds sway and kwin)

Environment: TESSELLON_WAYLAND_BUILD, the native build tree whose test tools
KWin needs (its screen pictures and keys). Everything started here is ended
when the process ends, on SIGTERM too; TESSELLON_KEEP_LOGS=1 keeps the
compositors' folders and logs.
"""
import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from conditions import wait_for  # noqa: E402
from picture import Image  # noqa: E402
from processes import forget, stop_at_exit  # noqa: E402,F401
import unprivileged  # noqa: E402

BUILD = Path(os.environ.get("TESSELLON_WAYLAND_BUILD", "build/native")).resolve()
# The test tools KWin needs, in the build tree.
SCREENSHOT_TOOL = Path("tests") / "tools" / "wayland" / "kwin_screenshot"
FAKE_KEY_TOOL = Path("tests") / "tools" / "wayland" / "kwin_fake_key"
KWIN = "/usr/bin/kwin_wayland"

USER = unprivileged.AS_USER
NOBODY = unprivileged.IDS


def _keep_logs():
    return os.environ.get("TESSELLON_KEEP_LOGS") == "1"


def _png(width, height, rows):
    def chunk(kind, data):
        return (len(data).to_bytes(4, "big") + kind + data
                + zlib.crc32(kind + data).to_bytes(4, "big"))
    raw = b"".join(b"\0" + row for row in rows)
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def desktop_png(path, width, height, seed=0):
    """A gradient with bands, no component 255, no two rows alike: a wrong
    offset, a flipped row order or swapped channels shows."""
    rows = []
    for y in range(height):
        g = (y * 200 // max(height - 1, 1) + seed * 37) % 250
        row = bytearray()
        for x in range(width):
            r = (x * 230 // max(width - 1, 1)) % 250
            b = 40 + ((x // 16 + y // 16) % 2) * 90 + seed * 20
            row += bytes((r, g, b % 250))
        rows.append(bytes(row))
    Path(path).write_bytes(_png(width, height, rows))
    os.chown(path, *NOBODY)


def _steady(shown, what):
    """What shown() returns twice in a row (the same picture in the next frame
    too), so a half-drawn picture is not taken for the desktop."""
    def twice():
        first = shown()
        return first if first is not None and shown() == first else None
    return wait_for(twice, what)


class _Compositor:
    """What sway and KWin share: the user's folders, the log, commands in the
    compositor's environment, and the end."""
    LOG = "compositor.log"

    def __init__(self, prefix):
        self.root = unprivileged.private_dir(prefix=prefix)
        self.home = unprivileged.private_dir(self.root, "home-")
        self.runtime = unprivileged.private_dir(self.root, "run-")
        self.logs = Path(tempfile.mkdtemp(prefix=prefix + "logs-"))
        self.log = open(self.logs / self.LOG, "wb")
        self.process = None
        stop_at_exit(self)

    def _start(self, command, **popen):
        self.process = subprocess.Popen([*USER, *command], env=self.env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, **popen)

    def _alive(self):
        if self.process.poll() is not None:
            raise AssertionError(f"{self.NAME} ended with {self.process.returncode}: {self.compositor_log()}")
        return True

    def compositor_log(self):
        return (self.logs / self.LOG).read_text(errors="replace")[-3000:]

    def run(self, *command, timeout=60, check=True):
        """A command as the compositor's user, in its environment; its stdout as bytes."""
        done = subprocess.run([*USER, *map(str, command)], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"{command} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout if done.returncode == 0 else None

    def client_env(self, base=None):
        """An environment for a client of this compositor: base (the
        process's own by default) without another display's names, with the
        compositor's socket, runtime folder and home."""
        env = dict(os.environ if base is None else base)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        env.update(self.env)
        return env

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def _end(self):
        self.process.terminate()

    def _kill(self):
        self.process.kill()

    def _wait_for_the_rest(self):
        """After the compositor's own process: what else must end with it."""

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self._end()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self._kill()
                self.process.wait()
            self._wait_for_the_rest()
        self.log.close()
        forget(self)
        if not _keep_logs():
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.logs, ignore_errors=True)


class Sway(_Compositor):
    """A headless sway with `outputs` outputs (HEADLESS-1...), pixman, no input devices."""
    NAME, LOG = "sway", "sway.log"

    def __init__(self, outputs=1):
        super().__init__("tessellon-wayland-")
        config = self.root / "config"
        config.write_text("")
        os.chown(config, *NOBODY)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_HEADLESS_OUTPUTS": str(outputs),
        }
        self._start(["sway", "-c", str(config)])
        socket = wait_for(self._socket, "the compositor's socket")
        self.env["WAYLAND_DISPLAY"] = socket.name
        self.env["SWAYSOCK"] = str(wait_for(self._ipc, "the compositor's IPC socket"))
        wait_for(lambda: self.msg("-t", "get_outputs", check=False) is not None, "the compositor's answer")

    def _socket(self):
        self._alive()
        found = [p for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock")]
        return found[0] if found else None

    def _ipc(self):
        found = list(self.runtime.glob("sway-ipc.*.sock"))
        return found[0] if found else None

    sway_log = _Compositor.compositor_log

    def msg(self, *args, check=True):
        out = self.run("swaymsg", *args, check=check)
        return None if out is None else out.decode()

    def outputs(self):
        """{name: (x, y, width, height, scale)} of the active outputs, in the layout's coordinates."""
        found = {}
        for o in json.loads(self.msg("-t", "get_outputs", "-r")):
            if o.get("active"):
                r = o["rect"]
                found[o["name"]] = (r["x"], r["y"], r["width"], r["height"], o.get("scale", 1))
        return found

    def create_output(self):
        before = set(self.outputs())
        self.msg("create_output")
        return wait_for(lambda: next(iter(set(self.outputs()) - before), None), "a new output")

    def show_desktop(self, output, width, height, x=0, y=0, scale=1, seed=0, picture=None, transform="normal"):
        """Sets the output (a mode of width x height, its place, scale and
        transform) and its picture (desktop_png's at the logical size, or the
        file given); returns what it shows once the picture is there, in its
        pixels as the user sees them."""
        view = (height, width) if transform in ("90", "270", "flipped-90", "flipped-270") else (width, height)
        if picture is None:
            picture = self.root / f"desktop-{output}.png"
            desktop_png(picture, round(view[0] / scale), round(view[1] / scale), seed)
        else:
            picture = Path(shutil.copy(picture, self.root / f"desktop-{output}{Path(picture).suffix}"))
            os.chown(picture, *NOBODY)
        self.msg("output", output, "mode", f"{width}x{height}", "position", str(x), str(y), "scale", str(scale),
                 "transform", transform, "bg", str(picture), "stretch")

        def shown():
            shot = self.grab(output)
            if (shot.width, shot.height) != view or shot.pixel(view[0] - 1, view[1] - 1) == shot.pixel(0, 0):
                return None
            return shot
        return _steady(shown, f"the picture on {output}")

    def grab(self, output, region=None):
        """What the output shows, in its own pixels as the user sees them;
        region=(x, y, w, h) in those pixels takes only that part."""
        if region is None:
            return Image.from_ppm(self.run("grim", "-t", "ppm", "-o", output, "-"))
        # grim's region is in the layout's logical units: take it from an output at scale 1.
        x0, y0 = self.outputs()[output][:2]
        x, y, w, h = region
        return Image.from_ppm(self.run("grim", "-t", "ppm", "-g", f"{x0 + x},{y0 + y} {w}x{h}", "-"))

    def key(self, name="a"):
        """One key press and release through a virtual keyboard; the pause lets
        clients bind the new keyboard before the key comes."""
        self.run("wtype", "-s", "300", "-k", name)

    def _end(self):
        self.process.send_signal(signal.SIGCONT)  # a test may have stopped it
        self.process.terminate()


def kwin_available():
    """None where KWin can run here, else why not."""
    for program in (KWIN, shutil.which("dbus-run-session"), shutil.which("kbuildsycoca5")):
        if not program or not Path(program).exists():
            return "KWin is not installed (kwin-wayland, dbus, libkf5service-bin)"
    return None


class KWin(_Compositor):
    """kwin_wayland --virtual with `outputs` outputs of width x height
    logical pixels each, at `scale` (1.5: a HiDPI laptop's), inside a session
    bus of its own; the programs in `allowed` may take screen pictures.

    KWin gives its screen pictures (org.kde.KWin.ScreenShot2) and its fake
    input device (org_kde_kwin_fake_input) only to programs that an
    application entry names by absolute path; the entries for the build's two
    tools and for `allowed` are written, and the application cache built,
    before KWin starts (an entry added later is seen only some time after the
    cache is rebuilt)."""
    NAME, LOG = "KWin", "kwin.log"
    SCREENSHOT_INTERFACE = ("X-KDE-DBUS-Restricted-Interfaces", "org.kde.KWin.ScreenShot2")
    FAKE_INPUT_INTERFACE = ("X-KDE-Wayland-Interfaces", "org_kde_kwin_fake_input")
    KEY_A = 30  # Linux input code

    def __init__(self, outputs=2, width=800, height=600, scale=1, allowed=(), build=None):
        self.backgrounds = []  # the swaybg of each output's desktop: ended before KWin
        super().__init__("tessellon-kwin-")
        self.width, self.height = width, height
        self.screenshot = Path(build or BUILD) / SCREENSHOT_TOOL
        self.fake_key = Path(build or BUILD) / FAKE_KEY_TOOL
        self.applications = self.home / ".local" / "share" / "applications"
        self.applications.mkdir(parents=True)
        for folder in (self.home / ".local", self.home / ".local" / "share", self.applications):
            os.chown(folder, *NOBODY)
        # The installed binary carries a file capability that a container may
        # refuse to grant (the start then fails); a plain copy runs anywhere.
        kwin = self.root / "kwin_wayland"
        shutil.copyfile(KWIN, kwin)
        kwin.chmod(0o755)
        self.bus_file = self.root / "bus"
        self.socket = "tessellon-kwin"
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "QT_QPA_PLATFORM": "wayland",
        }
        for program, interface in ((self.screenshot, self.SCREENSHOT_INTERFACE),
                                   (self.fake_key, self.FAKE_INPUT_INTERFACE),
                                   *((program, self.SCREENSHOT_INTERFACE) for program in allowed)):
            self._entry(program, interface)
        # The bus's address for the clients, the application cache, then KWin.
        script = (f'echo "$DBUS_SESSION_BUS_ADDRESS" > {self.bus_file}; kbuildsycoca5 >/dev/null 2>&1; '
                  f'exec {kwin} --virtual --no-lockscreen --socket {self.socket} --output-count {outputs} '
                  f'--width {width} --height {height} --scale {scale}')
        self._start(["dbus-run-session", "--", "sh", "-c", script], start_new_session=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = wait_for(self._bus, "the session bus")
        wait_for(lambda: self._alive() and (self.runtime / self.socket).exists(), "KWin's socket")
        self.env["WAYLAND_DISPLAY"] = self.socket
        self.outputs = [f"Virtual-{i}" for i in range(outputs)]
        # Screen pictures come once KWin's compositing runs.
        wait_for(lambda: self.run(self.screenshot, self.outputs[-1], check=False), "a picture of KWin's screen")

    def _bus(self):
        self._alive()
        text = self.bus_file.read_text().strip() if self.bus_file.exists() else ""
        return text or None

    kwin_log = _Compositor.compositor_log

    def _entry(self, program, interface):
        """An application entry naming program (its absolute path) with the
        restricted interface (key, value)."""
        key, value = interface
        entry = self.applications / f"tessellon-test-{Path(program).name}-{len(list(self.applications.iterdir()))}.desktop"
        entry.write_text(f"[Desktop Entry]\nType=Application\nName={Path(program).name}\nNoDisplay=true\n"
                         f"Exec={Path(program).resolve()}\n{key}={value}\n")
        os.chown(entry, *NOBODY)

    def grab(self, output):
        """What KWin shows on the output, in its own pixels."""
        return Image.from_ppm(self.run(self.screenshot, output))

    def show_desktop(self, output, seed=0):
        """A desktop picture on the output (swaybg on KWin's background
        layer); what the output shows once it is there."""
        picture = self.root / f"desktop-{output}.png"
        desktop_png(picture, self.width, self.height, seed)
        background = subprocess.Popen([*USER, "swaybg", "-o", output, "-i", str(picture), "-m", "stretch"],
                                      env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        self.backgrounds.append(background)

        def shown():
            shot = self.grab(output)
            return shot if shot.pixel(self.width - 1, self.height - 1) != shot.pixel(0, 0) else None
        return _steady(shown, f"the picture on {output}")

    def key(self, code=KEY_A):
        """One key press and release through KWin's fake input; the pause lets
        clients bind the new device before the key comes."""
        self.run(self.fake_key, "-s", "300", code)

    def stop(self):
        for background in self.backgrounds:
            if background.poll() is None:
                background.terminate()
                background.wait(30)
        self.backgrounds.clear()
        super().stop()

    # The session's bus, KWin and what they started go together.
    def _end(self):
        self._signal_session(signal.SIGTERM)

    def _kill(self):
        self._signal_session(signal.SIGKILL)

    def _wait_for_the_rest(self):
        # dbus-run-session ends first; the bus and KWin may still be on their way out.
        try:
            wait_for(lambda: not self._session(), "the end of KWin's session")
        except AssertionError:
            self._kill()
            wait_for(lambda: not self._session(), "the end of KWin's session")

    def _session(self):
        """The processes of the session's group that have not ended yet (not zombies)."""
        found = []
        for stat in Path("/proc").glob("[0-9]*/stat"):
            try:
                state, _, group = stat.read_text().rsplit(")", 1)[1].split()[:3]
            except (OSError, IndexError):
                continue
            if int(group) == self.process.pid and state != "Z":
                found.append(int(stat.parent.name))
        return found

    def _signal_session(self, number):
        try:
            os.killpg(self.process.pid, number)
        except ProcessLookupError:
            pass


# For the command-line entry (serve.py): a compositor with a desktop picture
# on every output, as a context that yields its clients' environment.

def parse_mode(text):
    """'WxH' -> (W, H)."""
    try:
        width, height = (int(n) for n in text.lower().split("x"))
    except ValueError:
        width = height = 0
    if width <= 0 or height <= 0:
        raise ValueError(f"a mode is WIDTHxHEIGHT, not {text!r}")
    return width, height


@contextlib.contextmanager
def _as_context(start):
    """start()'s compositor as a context, a failure to start as a RuntimeError."""
    try:
        compositor = start()
    except AssertionError as error:
        raise RuntimeError(str(error)) from None
    with compositor:
        yield compositor


@contextlib.contextmanager
def sway_with_desktops(outputs=1, mode=(1024, 768), scale=1, picture=None):
    """A sway whose outputs, each of that mode and scale, stand side by side,
    each showing the picture (a gradient of its own by default)."""
    def start():
        sway = Sway(outputs)
        x = 0
        for i, output in enumerate(sorted(sway.outputs())):
            sway.show_desktop(output, *mode, x=x, scale=scale, seed=i, picture=picture)
            x += round(mode[0] / scale)
        return sway
    with _as_context(start) as sway:
        yield sway.client_env()


@contextlib.contextmanager
def kwin_with_desktops(outputs=1, width=1024, height=768, scale=1, allowed=(), build=None):
    """A KWin whose outputs each show a gradient of their own; the programs
    in `allowed` may take screen pictures."""
    why_not = kwin_available()
    if why_not:
        raise RuntimeError(why_not)
    for tool in (SCREENSHOT_TOOL, FAKE_KEY_TOOL):
        if not (Path(build or BUILD) / tool).exists():
            raise RuntimeError(f"{Path(build or BUILD) / tool} is not built")

    def start():
        kwin = KWin(outputs, width, height, scale, allowed, build)
        for i, output in enumerate(kwin.outputs):
            kwin.show_desktop(output, seed=i)
        return kwin
    with _as_context(start) as kwin:
        yield kwin.client_env()
