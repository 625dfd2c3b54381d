"""KDE's compositor for the Wayland module's tests: a headless KWin of its own
inside a session bus of its own, as the same unprivileged user and with the
same kind of home and runtime folder as wharness's sway.

KWin gives its screen pictures (org.kde.KWin.ScreenShot2) and its fake input
device (org_kde_kwin_fake_input) only to programs that an application entry
names by absolute path; KWin(...) writes entries for the project's two tools
and the programs it is given to allow, and builds the application cache
before KWin starts (an entry added later is seen only some time after the
cache is rebuilt).

What is here:
  KWin(outputs, width, height, scale, allowed)
                                Virtual-0, Virtual-1...; env for clients (bus
                                included), run(), grab(output),
                                show_desktop(output, seed), stop(); Module,
                                Filter and run of wharness take it as they
                                take a Sway
  key(kwin), end_with_key(kwin, module)   keys through kwin_fake_key
  available()                   why KWin cannot run here, or None
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import wharness as w

SCREENSHOT = w.BUILD / "tests" / "tools" / "wayland" / "kwin_screenshot"
FAKE_KEY = w.BUILD / "tests" / "tools" / "wayland" / "kwin_fake_key"
KWIN = "/usr/bin/kwin_wayland"
SCREENSHOT_INTERFACE = ("X-KDE-DBUS-Restricted-Interfaces", "org.kde.KWin.ScreenShot2")
FAKE_INPUT_INTERFACE = ("X-KDE-Wayland-Interfaces", "org_kde_kwin_fake_input")
KEY_A = 30  # Linux input code


def available():
    """None where the tests can run KWin, else why not."""
    for program in (KWIN, shutil.which("dbus-run-session"), shutil.which("kbuildsycoca5")):
        if not program or not Path(program).exists():
            return "KWin is not installed (kwin-wayland, dbus, libkf5service-bin)"
    return None


class KWin:
    """kwin_wayland --virtual with `outputs` outputs of width x height
    logical pixels each, at `scale` (1.5: a HiDPI laptop's); the programs in
    `allowed` may take screen pictures."""

    def __init__(self, outputs=2, width=800, height=600, scale=1, allowed=()):
        self.width, self.height = width, height
        self.root = w._private_dir(prefix="tessellon-kwin-")
        self.home = w._private_dir(self.root, "home-")
        self.runtime = w._private_dir(self.root, "run-")
        self.logs = Path(tempfile.mkdtemp(prefix="tessellon-kwin-logs-"))
        self.applications = self.home / ".local" / "share" / "applications"
        self.applications.mkdir(parents=True)
        for folder in (self.home / ".local", self.home / ".local" / "share", self.applications):
            os.chown(folder, *w.NOBODY)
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
        for program, interface in ((SCREENSHOT, SCREENSHOT_INTERFACE), (FAKE_KEY, FAKE_INPUT_INTERFACE),
                                   *((program, SCREENSHOT_INTERFACE) for program in allowed)):
            self._entry(program, interface)
        # The bus's address for the clients, the application cache, then KWin.
        script = (f'echo "$DBUS_SESSION_BUS_ADDRESS" > {self.bus_file}; kbuildsycoca5 >/dev/null 2>&1; '
                  f'exec {kwin} --virtual --no-lockscreen --socket {self.socket} --output-count {outputs} '
                  f'--width {width} --height {height} --scale {scale}')
        self.log = open(self.logs / "kwin.log", "wb")
        self.process = subprocess.Popen([*w.USER, "dbus-run-session", "--", "sh", "-c", script], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        w._started.append(self)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = w.wait_for(self._bus, "the session bus")
        w.wait_for(lambda: self._alive() and (self.runtime / self.socket).exists(), "KWin's socket")
        self.env["WAYLAND_DISPLAY"] = self.socket
        self.outputs = [f"Virtual-{i}" for i in range(outputs)]
        # Screen pictures come once KWin's compositing runs.
        w.wait_for(lambda: self.run(SCREENSHOT, self.outputs[-1], check=False), "a picture of KWin's screen")

    def _alive(self):
        if self.process.poll() is not None:
            raise AssertionError(f"KWin ended with {self.process.returncode}: {self.kwin_log()}")
        return True

    def _bus(self):
        self._alive()
        text = self.bus_file.read_text().strip() if self.bus_file.exists() else ""
        return text or None

    def kwin_log(self):
        return (self.logs / "kwin.log").read_text(errors="replace")[-3000:]

    def _entry(self, program, interface):
        """An application entry naming program (its absolute path) with the
        restricted interface (key, value)."""
        key, value = interface
        entry = self.applications / f"tessellon-test-{Path(program).name}-{len(list(self.applications.iterdir()))}.desktop"
        entry.write_text(f"[Desktop Entry]\nType=Application\nName={Path(program).name}\nNoDisplay=true\n"
                         f"Exec={Path(program).resolve()}\n{key}={value}\n")
        os.chown(entry, *w.NOBODY)

    def run(self, *command, timeout=60, check=True):
        """A command as KWin's user, in its environment; its stdout as bytes."""
        done = subprocess.run([*w.USER, *map(str, command)], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"{command} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return done.stdout if done.returncode == 0 else None

    def grab(self, output):
        """What KWin shows on the output, in its own pixels."""
        return w.Image.from_ppm_bytes(self.run(SCREENSHOT, output))

    def show_desktop(self, output, seed=0):
        """A desktop picture on the output (swaybg on KWin's background
        layer); what the output shows once it is there."""
        picture = self.root / f"desktop-{output}.png"
        w.desktop_png(picture, self.width, self.height, seed)
        background = subprocess.Popen([*w.USER, "swaybg", "-o", output, "-i", str(picture), "-m", "stretch"],
                                      env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        w._started.append(_Ended(background))

        def shown():
            shot = self.grab(output)
            return shot if shot.pixel(self.width - 1, self.height - 1) != shot.pixel(0, 0) else None
        w.wait_for(shown, f"the picture on {output}")
        time.sleep(0.5)  # one more frame, so a half-drawn picture is not taken for the desktop
        return w.wait_for(shown, f"the picture on {output}")

    def stop(self):
        if self.process.poll() is None:
            # The session's bus, KWin and what they started go together.
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()
        if os.environ.get("TESSELLON_KEEP_LOGS") != "1":
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.logs, ignore_errors=True)


class _Ended:
    """A helper process ended with the test."""

    def __init__(self, process):
        self.process = process

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)


def key(kwin, code=KEY_A):
    """One key press and release through KWin's fake input; the pause lets
    clients bind the new device before the key comes."""
    kwin.run(FAKE_KEY, "-s", "300", code)


def end_with_key(kwin, module, tries=5):
    """Keys until the module ends; its exit code."""
    return w.end_with_key(kwin, module, tries, press=key)
