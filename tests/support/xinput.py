"""Input and screenshots on the X display named by $DISPLAY.

  key(name), mouse_to(x, y), mouse_by(dx, dy), mouse_position()   through xdotool
  screenshot(path=None)   the root window as an Image (kept in `path` if given)
"""
import subprocess

from picture import Image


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


def screenshot(path=None):
    """The whole X screen (root window) now; kept in `path` if one is given."""
    out = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", f"ppm:{path or '-'}"], check=True,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL if path else subprocess.PIPE,
                         timeout=60).stdout
    return Image.read_ppm(path) if path else Image.from_ppm(out, "the screenshot")
