"""Helpers for the Wayland module's tests: tessellon-wayland on a headless
compositor of its own (tests/support/compositors.py: sway, or KDE's KWin),
run as the compositor's unprivileged user.

Environment (set by ctest): TESSELLON_WAYLAND_BUILD, the native build tree
(src/wayland/tessellon-wayland, tests/tools/wayland/wayland_pointer).

What is here:
  Filter(sway, hide=, hold_frames=, keep_buffer=, copies=, mode=)
                            a socket in front of the compositor that hides
                            globals by interface, holds frame callbacks back
                            (release_frames()) or keeps a buffer, fails
                            copies of outputs, lies about their mode, can
                            announce an output gone, nudge() the client
  Module(compositor, *args) the module as the same user, output in files
  Pointer(sway, w, h)       the project's virtual pointer: move_to(x, y)
  end_with_key(compositor, module)
                            keys until the module ends (the compositor's
                            key(): wtype on sway, fake input on KWin)
  Swayidle(compositor)      the idle runner starting the module; modules(),
                            end_module_with_key()
  keys_seen(module, pressed) whether a key press (release) reached the module
  attaches(module)          how many buffers the module has attached, and
  frames_shown(module)      when frames came back (both from WAYLAND_DEBUG=1)
  from tests/support: Sway, KWin, kwin_available, desktop_png, LoggedProcess,
  Image, wait_for, stays, settled, grid_squares, cells, colours_without_255,
  cpu_seconds

Everything started here is ended when the test process ends.
"""
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from compositors import BUILD, USER, NOBODY, Sway, KWin, kwin_available, desktop_png  # noqa: E402,F401
from conditions import wait_for, stays, settled  # noqa: E402,F401
from picture import Image, grid_squares, cells, colours_without_255  # noqa: E402,F401
from processes import LoggedProcess, stop_at_exit  # noqa: E402
from procstat import cpu_seconds  # noqa: E402,F401
import unprivileged  # noqa: E402

MODULE = BUILD / "src" / "wayland" / "tessellon-wayland"
POINTER = BUILD / "tests" / "tools" / "wayland" / "wayland_pointer"

TIMEOUT = 30.0
QUICK_EXIT = 10.0

_LOGS = Path(tempfile.mkdtemp(prefix="tessellon-wayland-logs-"))  # of modules without a compositor


class _ModuleLogs:
    """The logs of modules run without a compositor, removed at the end."""

    def stop(self):
        if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
            shutil.rmtree(_LOGS, ignore_errors=True)


stop_at_exit(_ModuleLogs())


def _private_dir(parent=None, prefix="tessellon-wayland-"):
    return unprivileged.private_dir(parent, prefix)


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
        stop_at_exit(self)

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
        stop_at_exit(self)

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
        stop_at_exit(self)

    def move_to(self, x, y):
        self.process.stdin.write(f"{x} {y}\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise AssertionError(f"wayland_pointer did not move to ({x}, {y})")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(30)


def end_with_key(compositor, module, tries=5):
    """Keys until the module ends (a key before it has bound the new keyboard
    is lost); its exit code."""
    for _ in range(tries):
        compositor.key()
        try:
            return module.process.wait(5)
        except subprocess.TimeoutExpired:
            continue
    raise AssertionError(f"{tries} key presses did not end {module.label}")


def modules_under(pid):
    """Pids of the module among the descendants of pid."""
    found, parents = [], {pid}
    for _ in range(3):  # swayidle, its shell, the module
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                stat = (entry / "stat").read_text()
                exe = os.readlink(entry / "exe")
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) in parents:
                parents.add(int(entry.name))
                if exe == str(MODULE):
                    found.append(int(entry.name))
    return sorted(set(found))


class Swayidle:
    """The idle runner on the compositor: after `timeout` s without input it
    starts the module (Speed fast, size small) as the compositor's user."""

    def __init__(self, compositor, timeout=3):
        self.compositor = compositor
        self.process = subprocess.Popen([*USER, "swayidle", "-w", "timeout", str(timeout),
                                         f"{MODULE} -speed fast -size small"],
                                        env=dict(compositor.env, ASAN_OPTIONS="detect_leaks=1"),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        stop_at_exit(self)

    def modules(self):
        """Pids of the modules it runs now."""
        return modules_under(self.process.pid)

    def end_module_with_key(self, tries=5):
        """Keys until the module it started has ended (a key before the module
        has bound the new keyboard is lost)."""
        for _ in range(tries):
            self.compositor.key()
            try:
                wait_for(lambda: not self.modules(), "the module ended", timeout=5)
                return
            except AssertionError:
                continue

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)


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
