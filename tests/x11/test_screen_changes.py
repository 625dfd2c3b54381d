"""The screen's size changes under the module (RandR, on Xorg's dummy driver:
xrandr --fb): a -fullscreen window follows the new size, and -root on the
real root covers it too; either way the new picture is the old desktop
picture where it lay and black beyond it, with no cell drawn before the
change (the module never reads back its own frames)."""
import os
import shutil
import subprocess
import unittest

import xharness as x
from test_two_heads import root_pattern

CUBE = 34  # -size small
OLD = (640, 480)
NEW = (1000, 700)


def extended(image, width, height):
    """The image at its place in a black picture of width x height."""
    rows = []
    for y in range(height):
        row = image.data[3 * y * image.width:3 * (y + 1) * image.width][:3 * width] if y < image.height else b""
        rows.append(row + bytes(3 * width - len(row)))
    return x.Image(width, height, b"".join(rows))


def later_pass(shot, desktop):
    """True once the cells of an earlier pass show beside the grid of a later
    one (under its lines' new colour they are no longer whole cells)."""
    try:
        _, squares = x.grid_squares(shot, desktop, CUBE)
    except AssertionError:
        return False
    return "other" in squares.values()


def first_pass(shot, base):
    """The squares once the new grid covers the new size, else None."""
    if (shot.width, shot.height) != NEW:
        return None
    try:
        _, squares = x.grid_squares(shot, base, CUBE)
    except AssertionError:
        return None
    return squares


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("Xorg") and shutil.which("xrandr")
                     and os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"),
                     "needs root, Xorg, its dummy video driver and xrandr")
class ScreenChangeTest(unittest.TestCase):
    def test_a_larger_screen_gets_the_old_picture_and_black(self):
        for target in ("-fullscreen", "-root"):
            with self.subTest(target=target), x.XorgHeads([(*OLD, 0, 0)]) as server:
                os.environ["DISPLAY"] = server.display
                desktop = root_pattern()
                module = x.Module(target, "-speed", "fast", "-size", "small", env={"TESSELLON_GETIMAGE": ""})
                try:
                    x.wait_for(lambda: later_pass(x.screenshot(), desktop), "cells of two passes",
                               timeout=x.TIMEOUT)
                    subprocess.run(["xrandr", "--fb", "%dx%d" % NEW], check=True, timeout=30)
                    base = extended(desktop, *NEW)
                    squares = x.wait_for(lambda: first_pass(x.screenshot(), base), "a grid over the new size",
                                         timeout=x.TIMEOUT)
                    self.assertTrue(module.running())
                finally:
                    module.terminate()
                self.assertNotIn("other", squares.values(), "a square that is neither the old picture nor a cell")
                columns = [column for (column, _), kind in squares.items() if kind == "cell"]
                self.assertEqual(len(columns), len(set(columns)), "a cell from before the change in the new picture")
                old_area = [kind for (column, row), kind in squares.items()
                            if (column + 1) * CUBE <= OLD[0] and (row + 1) * CUBE <= OLD[1]]
                self.assertIn("desktop", old_area, "no square of the old picture where it lay")


if __name__ == "__main__":
    unittest.main()
