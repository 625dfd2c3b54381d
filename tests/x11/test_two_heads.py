"""Two monitors of different sizes side by side on a real X server (Xorg's
dummy driver under Xinerama: 1280 x 800 and 1024 x 768), once with the
primary head on the left and once on the right: the module with -root and
with -fullscreen lays one grid over both heads, its lines at the same places
as if the union were one screen (68-pixel cubes do not divide the heads'
offsets, so a grid per head would be found out), with the desktop picture
under it on each head."""
import os
import random
import shutil
import subprocess
import unittest

import xharness as x

CUBE = 68  # -size regular
LAYOUTS = {
    "primary on the left": [(1280, 800, 0, 0), (1024, 768, 1280, 0)],
    "primary on the right": [(1280, 800, 1024, 0), (1024, 768, 0, 0)],
}


def root_pattern():
    """Gives the root window a two-colour pattern of odd-sized tiles; returns it as the screen shows it."""
    width, height = 37, 23
    bits = random.Random(17).randbytes((width + 7) // 8 * height)
    path = x.log_dir() / "root.xbm"
    path.write_text(f"#define t_width {width}\n#define t_height {height}\nstatic unsigned char t_bits[] = {{\n"
                    + ",".join(f"0x{b:02x}" for b in bits) + "};\n")
    subprocess.run(["xsetroot", "-bitmap", str(path), "-fg", "#d08040", "-bg", "#4070c0"], check=True, timeout=30)
    return x.wait_for(lambda: (lambda s: s if s.pixel(0, 0) != (0, 0, 0) else None)(x.screenshot()),
                      "the root's pattern")


def one_grid(shot, desktop, heads):
    """Each head's squares once every head shows whole lines of one colour at
    multiples of CUBE from the union's corner and two cells are drawn; else None."""
    found, lines = [], set()
    for width, height, left, top in heads:
        # From the first line of the union's grid on this head.
        rect = (-(-left // CUBE) * CUBE, -(-top // CUBE) * CUBE, left + width, top + height)
        try:
            line, squares = x.grid_squares(x.crop(shot, rect), x.crop(desktop, rect), CUBE)
        except AssertionError:
            return None
        lines.add(line)
        found.append(squares)
    cells = sum(v == "cell" for squares in found for v in squares.values())
    return found if len(lines) == 1 and cells >= 2 else None


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("Xorg")
                     and os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"),
                     "needs root, Xorg and its dummy video driver")
class TwoHeadsTest(unittest.TestCase):
    def test_one_grid_covers_both_heads(self):
        for layout, heads in LAYOUTS.items():
            with x.XorgHeads(heads) as server:
                os.environ["DISPLAY"] = server.display
                self.assertEqual(server.xinerama_heads(), heads, "the server's heads are not the layout's")
                for target in ("-fullscreen", "-root"):
                    with self.subTest(layout=layout, target=target):
                        desktop = root_pattern()
                        # No helper: the picture is the screen's own contents.
                        module = x.Module(target, "-speed", "fast", "-size", "regular", env={"TESSELLON_GETIMAGE": ""})
                        try:
                            found = x.wait_for(lambda: one_grid(x.screenshot(), desktop, heads),
                                               "one grid over both heads")
                        finally:
                            module.terminate()
                        for (_, _, left, top), squares in zip(heads, found):
                            self.assertNotIn("other", squares.values(), f"the head at ({left}, {top})")
                            self.assertIn("desktop", squares.values(), f"no desktop on the head at ({left}, {top})")


if __name__ == "__main__":
    unittest.main()
