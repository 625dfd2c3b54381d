"""An X screen and a Wine prefix of a test module's own, for tests whose
screen the shared session cannot have (a size of its own, a size that
changes): the prefix is made once in the build tree, the screen is an Xvfb
on a display number it picks itself.

  PREFIX = own_session.use_prefix("wineprefix-NAME")   # at import, before fixtures look it up
  def setUpModule(): own_session.start("WxH", prepare=[["reg", "add", ...]])
  def tearDownModule(): own_session.stop()
"""
import os
import select
import subprocess

import harness

_xvfb = None


def _run_quietly(*command, **kwargs):
    subprocess.run([str(c) for c in command], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, **kwargs)


def use_prefix(name):
    prefix = harness.BUILD / name
    os.environ["WINEPREFIX"] = str(prefix)
    return prefix


def start(screen, prepare=()):
    """The prefix made if need be, an Xvfb of that screen size, then each Wine
    command of `prepare` (before the desktop starts), then the desktop."""
    global _xvfb
    prefix = os.environ["WINEPREFIX"]
    ready = os.path.join(prefix, ".tessellon-ready")
    if not os.path.exists(ready):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        _run_quietly("wineboot", "-i", env=env)
        _run_quietly("wineserver", "-w", env=env)
        open(ready, "w").close()
    read, write = os.pipe()
    _xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{screen}x24", "-nolisten", "tcp"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             pass_fds=(write,))
    os.close(write)
    # The server picks a free number itself and writes it once it accepts
    # connections (it makes no lock file then).
    with os.fdopen(read) as pipe:
        ready, _, _ = select.select([pipe], [], [], harness.TIMEOUT)
        number = pipe.readline().strip() if ready else ""
    assert number.isdigit(), "Xvfb did not start"
    assert _xvfb.poll() is None and _screen_size(":" + number) == tuple(int(n) for n in screen.split("x")[:2]), \
        f"display :{number} is not the one this test started"
    os.environ["DISPLAY"] = ":" + number
    _run_quietly("wineserver", "-k")
    for command in prepare:
        _run_quietly(harness.WINE, *command)
    _run_quietly("wineserver", "-k")
    # The desktop first, with no pipe that its processes could keep open.
    _run_quietly(harness.WINE, "cmd.exe", "/c", "exit")


def _screen_size(display):
    result = subprocess.run(["xdpyinfo", "-display", display], capture_output=True, text=True, timeout=60)
    for line in result.stdout.splitlines():
        if line.strip().startswith("dimensions:"):
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    return None


def stop():
    _run_quietly("wineserver", "-k")
    if _xvfb:
        _xvfb.kill()
        _xvfb.wait()
