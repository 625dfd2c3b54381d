"""Helpers for the Wayland module's tests: tessellon-wayland on a headless sway
of its own, run as an unprivileged user (sway refuses root).

Environment (set by ctest): TESSELLON_WAYLAND_BUILD, the native build tree
(src/wayland/tessellon-wayland, tests/tools/wayland/wayland_pointer).

What is here:
  Sway(outputs=1)           a headless sway as nobody with a home and runtime
                            folder of its own (mode 0700); msg(), grab(name),
                            create_output(), outputs(), run(), stop()
  desktop_png(path, w, h)   a picture with structure, as swaybg shows it
  Filter(sway, hide=, hold_frames=, keep_buffer=, copies=, mode=)
                            a socket in front of the compositor that hides
                            globals by interface, holds frame callbacks back
                            (release_frames()) or keeps a buffer, fails
                            copies of outputs, lies about their mode, can
                            announce an output gone, nudge() the client
  Module(sway, *args)       the module as the same user, output in files
  Pointer(sway, w, h)       the project's virtual pointer: move_to(x, y)
  key(sway)                 a key press through wtype; end_with_key(sway, module)
  Sway.show_desktop(...)    an output's mode, place, scale, transform and
                            picture, once shown
  cpu_seconds(pid)          user + system time of a process (tests/support)
  keys_seen(module, pressed) whether a key press (release) reached the module
  attaches(module)          how many buffers the module has attached, and
  frames_shown(module)      when frames came back (both from WAYLAND_DEBUG=1)
  from tests/support: LoggedProcess, Image, wait_for, stays, settled,
  grid_squares, cells, colours_without_255

Everything started here is ended when the test process ends.
"""
import atexit
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from conditions import wait_for, stays, settled  # noqa: E402,F401
from picture import Image, grid_squares, cells, colours_without_255  # noqa: E402,F401
from processes import LoggedProcess  # noqa: E402
from procstat import cpu_seconds  # noqa: E402,F401
import unprivileged  # noqa: E402

BUILD = Path(os.environ.get("TESSELLON_WAYLAND_BUILD", "build/native")).resolve()
MODULE = BUILD / "src" / "wayland" / "tessellon-wayland"
POINTER = BUILD / "tests" / "tools" / "wayland" / "wayland_pointer"

TIMEOUT = 30.0
QUICK_EXIT = 10.0
USER = unprivileged.AS_USER
NOBODY = unprivileged.IDS

_started = []
_LOGS = Path(tempfile.mkdtemp(prefix="tessellon-wayland-logs-"))  # of modules without a compositor


def _cleanup():
    for thing in reversed(_started):
        thing.stop()
    if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
        shutil.rmtree(_LOGS, ignore_errors=True)


atexit.register(_cleanup)
signal.signal(signal.SIGTERM, lambda *_: sys.exit("wharness: terminated"))


def _private_dir(parent=None, prefix="tessellon-wayland-"):
    return unprivileged.private_dir(parent, prefix)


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


class Sway:
    """A headless sway with `outputs` outputs (HEADLESS-1...)."""

    def __init__(self, outputs=1):
        self.root = _private_dir()
        self.home = _private_dir(self.root, "home-")
        self.runtime = _private_dir(self.root, "run-")
        self.logs = Path(tempfile.mkdtemp(prefix="tessellon-wayland-logs-"))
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
        self.log = open(self.logs / "sway.log", "wb")
        self.process = subprocess.Popen([*USER, "sway", "-c", str(config)], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        _started.append(self)
        socket = wait_for(self._socket, "the compositor's socket")
        self.env["WAYLAND_DISPLAY"] = socket.name
        self.env["SWAYSOCK"] = str(wait_for(self._ipc, "the compositor's IPC socket"))
        wait_for(lambda: self.msg("-t", "get_outputs", check=False) is not None, "the compositor's answer")

    def _socket(self):
        if self.process.poll() is not None:
            raise AssertionError(f"sway ended with {self.process.returncode}: {self.sway_log()}")
        found = [p for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock")]
        return found[0] if found else None

    def _ipc(self):
        found = list(self.runtime.glob("sway-ipc.*.sock"))
        return found[0] if found else None

    def sway_log(self):
        return (self.logs / "sway.log").read_text(errors="replace")[-3000:]

    def run(self, *command, timeout=60, check=True):
        """A command as the compositor's user, in its environment; its stdout as bytes."""
        done = subprocess.run([*USER, *command], env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"{command} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout if done.returncode == 0 else None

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
        def shown_twice():
            # The same picture in the next frame too, so a half-drawn one is not taken for the desktop.
            first = shown()
            return first if first is not None and shown() == first else None
        return wait_for(shown_twice, f"the picture on {output}")

    def grab(self, output, region=None):
        """What the output shows, in its own pixels as the user sees them;
        region=(x, y, w, h) in those pixels takes only that part."""
        if region is None:
            return Image.from_ppm_bytes(self.run("grim", "-t", "ppm", "-o", output, "-"))
        # grim's region is in the layout's logical units: take it from an output at scale 1.
        x0, y0 = self.outputs()[output][:2]
        x, y, w, h = region
        return Image.from_ppm_bytes(self.run("grim", "-t", "ppm", "-g", f"{x0 + x},{y0 + y} {w}x{h}", "-"))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.logs, ignore_errors=True)


def _from_ppm_bytes(data):
    path = Path(tempfile.mkstemp(suffix=".ppm")[1])
    try:
        path.write_bytes(data)
        return Image.read_ppm(path)
    finally:
        path.unlink()


Image.from_ppm_bytes = staticmethod(_from_ppm_bytes)


class Filter:
    """A Wayland socket in front of the compositor for one client: globals of
    the interfaces in `hide` are never announced; with hold_frames (which may
    be set at any time) frame callbacks are held back, as from an output that
    is off, until release_frames() sends what was held; the buffer made
    keep_buffer-th (from 0) is never released, as if the compositor kept it
    for the surface's texture; with copies="fail" every copy of an output
    fails once the compositor has filled the buffer, with copies="never" it
    never ends; mode=(w, h) reports every output's current mode as that size
    (a lie, for sizes the compositor cannot make); remove_output(i) tells the
    client that the i-th announced output is gone (as an unplugged one would
    be) while the compositor keeps it; nudge() sends the client an event it
    need not answer, which wakes its loop. env is the client's environment.

    Objects are followed by id from their creation to the compositor's
    delete_id, after which the client may use the id for something else."""

    # Requests that make an object: (interface, opcode) -> the new object's
    # interface; its id is the request's first argument.
    MADE = {("wl_display", 0): "wl_callback", ("wl_display", 1): "wl_registry",
            ("wl_compositor", 0): "wl_surface", ("wl_shm", 0): "wl_shm_pool", ("wl_shm_pool", 0): "wl_buffer",
            ("wl_surface", 3): "frame callback", ("zwlr_screencopy_manager_v1", 0): "zwlr_screencopy_frame_v1",
            ("zwlr_screencopy_manager_v1", 1): "zwlr_screencopy_frame_v1"}

    def __init__(self, sway, hide=(), hold_frames=False, keep_buffer=None, copies=None, mode=None):
        self.sway, self.hide, self.hold_frames, self.keep_buffer = sway, set(hide), hold_frames, keep_buffer
        self.copies, self.mode = copies, mode
        self.kinds = {1: "wl_display"}  # live object id -> interface
        self.buffers_made, self.kept = 0, None
        self.held, self.held_ids = [], set()
        self.failure = None
        self.path = sway.runtime / f"filter-{len(list(sway.runtime.glob('filter-*')))}"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(str(self.path))
        os.chown(self.path, *NOBODY)
        self.listener.listen(1)
        self.env = dict(sway.env, WAYLAND_DISPLAY=self.path.name)
        self.lock = threading.Lock()
        self.registry = None
        self.outputs = []  # global names of announced outputs
        self.client = self.server = None
        threading.Thread(target=self._serve, daemon=True).start()
        _started.append(self)

    def _serve(self):
        try:
            self.client, _ = self.listener.accept()
        except OSError:
            return
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.connect(str(self.sway.runtime / self.sway.env["WAYLAND_DISPLAY"]))
        threading.Thread(target=self._pump, args=(self.client, self.server, self._from_client), daemon=True).start()
        self._pump(self.server, self.client, self._from_server)

    @staticmethod
    def _messages(data):
        """Whole messages at the start of data: [(object, opcode, body, raw)], rest."""
        found, pos = [], 0
        while len(data) - pos >= 8:
            obj, word = struct.unpack_from("<II", data, pos)
            size = word >> 16
            if size < 8 or len(data) - pos < size:
                break
            found.append((obj, word & 0xFFFF, data[pos + 8:pos + size], data[pos:pos + size]))
            pos += size
        return found, data[pos:]

    def _from_client(self, obj, opcode, body):
        kind = self.kinds.get(obj)
        if kind == "wl_registry" and opcode == 0:  # bind(name, interface, version, id)
            length = struct.unpack_from("<I", body, 4)[0]
            interface = body[8:8 + length - 1].decode()
            self.kinds[struct.unpack_from("<I", body, 8 + (length + 3) // 4 * 4 + 4)[0]] = interface
        elif (kind, opcode) in self.MADE:
            new_id, made = struct.unpack_from("<I", body)[0], self.MADE[kind, opcode]
            self.kinds[new_id] = made
            if made == "wl_registry" and self.registry is None:
                self.registry = new_id
            if made == "wl_buffer":
                if self.buffers_made == self.keep_buffer:
                    self.kept = new_id
                self.buffers_made += 1
        return True

    def _from_server(self, obj, opcode, body):
        kind = self.kinds.get(obj)
        if obj == 1 and opcode == 1:  # wl_display.delete_id: the id is free for the client's next object
            gone = struct.unpack_from("<I", body)[0]
            if gone in self.held_ids:
                return self._hold(gone)
            self.kinds.pop(gone, None)
            if gone == self.kept:
                self.kept = None
            return True
        if kind == "frame callback" and (self.hold_frames or obj in self.held_ids):
            return self._hold(obj)
        if self.copies and kind == "zwlr_screencopy_frame_v1" and opcode == 2:  # ready
            return struct.pack("<II", obj, (8 << 16) | 3) if self.copies == "fail" else False  # failed, or nothing
        if kind == "wl_buffer" and obj == self.kept and opcode == 0:  # wl_buffer.release
            return False
        if kind == "wl_output" and opcode == 1 and self.mode and struct.unpack_from("<I", body)[0] & 1:  # current mode
            return struct.pack("<IIIiii", obj, (24 << 16) | 1, struct.unpack_from("<I", body)[0], *self.mode,
                               struct.unpack_from("<i", body, 12)[0])
        if obj != self.registry or opcode != 0:  # not wl_registry.global
            return True
        name, length = struct.unpack_from("<II", body)
        interface = body[8:8 + length - 1].decode()
        if interface in self.hide:
            return False
        if interface == "wl_output":
            self.outputs.append(name)
        return True

    HOLD = "hold"

    def _hold(self, callback):
        """A message about a held frame callback (its done, then its
        delete_id), kept for release_frames()."""
        self.held_ids.add(callback)
        return self.HOLD

    def _pump(self, source, target, keep):
        pending, fds = b"", []
        try:
            while True:
                data, more, _, _ = socket.recv_fds(source, 65536, 32)
                if not data:
                    break
                pending += data
                fds += more
                messages, pending = self._messages(pending)
                # keep() says True (pass the message on), False (drop it), HOLD
                # (keep it for later) or what to send instead.
                out = b""
                with self.lock:
                    for obj, opcode, body, raw in messages:
                        verdict = keep(obj, opcode, body)
                        if verdict == self.HOLD:
                            self.held.append(raw)
                        elif verdict is True:
                            out += raw
                        elif verdict:
                            out += verdict
                    if out or fds:
                        socket.send_fds(target, [out or b""], fds) if fds else target.sendall(out)
                for fd in fds:
                    os.close(fd)
                fds = []
        except OSError:
            pass
        except Exception as error:  # a message the filter misread: say so, and end the connection
            self.failure = error
            print(f"wharness: the filter failed: {error!r}", file=sys.stderr)
        finally:
            for end in (source, target):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def release_frames(self):
        """Stops holding frame callbacks and sends the held ones, in order."""
        with self.lock:
            self.hold_frames = False
            held, self.held = self.held, []
            self.client.sendall(b"".join(held))
            # Their ids may be used again from here on.
            for callback in self.held_ids:
                self.kinds.pop(callback, None)
            self.held_ids = set()

    def nudge(self):
        """A wl_shm.format event (ARGB8888) to the client's shared memory: it wakes the client and asks nothing."""
        shm = next(i for i, kind in list(self.kinds.items()) if kind == "wl_shm")
        with self.lock:
            self.client.sendall(struct.pack("<III", shm, (12 << 16) | 0, 0))

    def remove_output(self, index):
        message = struct.pack("<III", self.registry, (12 << 16) | 1, self.outputs[index])  # global_remove
        with self.lock:
            self.client.sendall(message)

    def stop(self):
        for end in (self.listener, self.client, self.server):
            if end is not None:
                try:
                    end.close()
                except OSError:
                    pass


class Module(LoggedProcess):
    """tessellon-wayland as the compositor's user; env values of None are taken out."""

    def __init__(self, sway, *args, env=None, program=MODULE, via=None):
        environment = dict(sway.env if sway else {"PATH": os.environ.get("PATH", "")})
        if via is not None:
            environment = dict(via.env)
        environment["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "detect_leaks=1")
        environment.update(env or {})
        environment = {k: v for k, v in environment.items() if v is not None}
        self.args = [str(a) for a in args]
        logs = sway.logs if sway else _LOGS
        super().__init__([*USER, program, *self.args], logs, program, "tessellon-wayland " + " ".join(self.args),
                         env=environment)
        _started.append(self)

    def terminate(self, timeout=QUICK_EXIT):
        self.process.terminate()
        return self.wait(timeout)

    def stop(self):
        self.kill()


def run(sway, *args, env=None, timeout=QUICK_EXIT, via=None):
    """Runs the module to its end: (exit code, stdout, stderr)."""
    m = Module(sway, *args, env=env, via=via)
    return m.wait(timeout), m.stdout(), m.stderr()


class Pointer:
    """The project's virtual pointer on the compositor's seat; positions in
    the layout's pixels, which span width x height."""

    def __init__(self, sway, width, height):
        self.process = subprocess.Popen([*USER, str(POINTER), str(width), str(height)], env=sway.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("wayland_pointer did not start")
        _started.append(self)

    def move_to(self, x, y):
        self.process.stdin.write(f"{x} {y}\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise AssertionError(f"wayland_pointer did not move to ({x}, {y})")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(30)


def key(sway, name="a"):
    """One key press and release through a virtual keyboard; the pause lets
    clients bind the new keyboard before the key comes."""
    sway.run("wtype", "-s", "300", "-k", name)


def end_with_key(sway, module, tries=5, press=None):
    """Keys until the module ends (a key before it has bound the new keyboard
    is lost); its exit code. press(compositor) sends one key (wtype's key by
    default)."""
    for _ in range(tries):
        (press or key)(sway)
        try:
            return module.process.wait(5)
        except subprocess.TimeoutExpired:
            continue
    raise AssertionError(f"{tries} key presses did not end {module.label}")


def attaches(module):
    """Buffers attached so far, read from the protocol log that WAYLAND_DEBUG=1 writes."""
    return module.stderr().count(".attach(")


def keys_seen(module, pressed):
    """Whether the protocol log shows a key pressed (or released) on the module's keyboard."""
    return re.search(r"wl_keyboard@\d+\.key\(\d+, \d+, \d+, %d\)" % (1 if pressed else 0), module.stderr()) is not None


def frames_shown(module):
    """The log's timestamps (ms) of the frame callbacks that came back: each
    says the compositor has shown a picture the module committed."""
    log = module.stderr()
    frames = set(re.findall(r"wl_surface@\d+\.frame\(new id wl_callback@(\d+)\)", log))
    return [float(stamp) for stamp, callback in re.findall(r"^\[\s*(\d+\.\d+)\]\s+wl_callback@(\d+)\.done", log, re.M)
            if callback in frames]


class DesktopTest(unittest.TestCase):
    """Tests that share one headless sway for their class, with a desktop picture of
    DESKTOP_SIZE on its first output (self.desktop, as the output shows it)."""
    OUTPUT = "HEADLESS-1"
    DESKTOP_SIZE = (800, 600)

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway()
        cls.desktop = cls.sway.show_desktop(cls.OUTPUT, *cls.DESKTOP_SIZE)

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()
