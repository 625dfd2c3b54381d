"""Several outputs: two of different sizes, one at scale 2, each covered with
its own picture and a grid in its own pixels; an output created while the
module runs gets a surface of its own; one taken away leaves the others
running; when the last is gone, the module ends with 0. (Sway 1.7 cannot take
a headless output away: a filter in front of it announces one gone.)"""
import unittest

import wharness as w


def grid_lines(shot, cube):
    """True once the screen shows whole grid lines of one colour at the cube's pitch."""
    try:
        w.grid_squares(shot, shot, cube)
        return shot.pixel(0, 0) == shot.pixel(cube, cube)
    except AssertionError:
        return False


class OutputsTest(unittest.TestCase):
    def test_outputs_come_and_go(self):
        sway = w.Sway(outputs=2)
        self.addCleanup(sway.stop)
        first = sway.show_desktop("HEADLESS-1", 1024, 768, 0, 0, seed=0)
        # 640 x 360 in the layout, 1280 x 720 pixels.
        second = sway.show_desktop("HEADLESS-2", 1280, 720, 1024, 0, scale=2, seed=1)
        announced = w.Filter(sway)
        module = w.Module(sway, "-speed", "fast", "-size", "small", via=announced)
        self.addCleanup(module.stop)

        for name, desktop in (("HEADLESS-1", first), ("HEADLESS-2", second)):
            with self.subTest(output=name):
                squares, _ = w.wait_for(lambda: w.cells(sway.grab(name), desktop, 34, 4),
                                        f"cells of 34 pixels on {name}", timeout=w.TIMEOUT)
                self.assertNotIn("other", squares.values(), f"{name}: a square neither a cell nor its desktop")

        added = sway.create_output()
        sway.msg("output", added, "mode", "800x600", "position", "1664", "0")
        w.wait_for(lambda: grid_lines(sway.grab(added), 34), f"the grid on {added}", timeout=w.TIMEOUT)

        announced.remove_output(1)  # HEADLESS-2
        w.wait_for(lambda: sway.grab("HEADLESS-2").differences(second, 1) == [], "HEADLESS-2 showing its desktop")
        before = sway.grab("HEADLESS-1")
        w.wait_for(lambda: sway.grab("HEADLESS-1").differences(before, 1), "steps going on on HEADLESS-1")
        self.assertTrue(module.running())

        announced.remove_output(2)
        announced.remove_output(0)
        self.assertEqual(module.wait(w.QUICK_EXIT), 0, "the last output gone does not end the module")
        self.assertEqual(module.stderr(), "")


if __name__ == "__main__":
    unittest.main()
