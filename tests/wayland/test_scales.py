"""Outputs at fractional scales and turned: the picture is the desktop that
grim read before the start, pixel for pixel in the output's own pixels and
upright as the user sees it; the grid's period is the cube in those pixels
(68 at the regular size) and the first pass runs from the user's left; a
scale changed while running keeps the picture (the pixels are the same), a
transform changed starts the grid again over black in the new orientation."""
import unittest

import wharness as w

OUTPUT = "HEADLESS-1"
WIDTH, HEIGHT = 1200, 900  # whole logical sizes at 1.25 and 1.5


class ScalesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = w.Sway()

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()

    def start(self, *args):
        module = w.Module(self.sway, *args, env={"WAYLAND_DEBUG": "1"})
        self.addCleanup(module.stop)
        return module

    def end(self, module, desktop):
        self.assertEqual(w.end_with_key(self.sway, module), 0)
        self.assertNotIn("tessellon-wayland:", module.stderr())
        w.wait_for(lambda: self.sway.grab(OUTPUT).differences(desktop, 1) == [], "the desktop again")

    def test_the_picture_is_the_desktop_pixel_for_pixel(self):
        for scale, transform in ((1.25, "normal"), (1.5, "normal"), (1, "90"), (1, "180"), (1, "270"),
                                 (1.5, "flipped-90")):
            with self.subTest(scale=scale, transform=transform):
                desktop = self.sway.show_desktop(OUTPUT, WIDTH, HEIGHT, scale=scale, transform=transform)
                module = self.start("-speed", "really-slow")  # the first step after 4 s
                w.wait_for(lambda: w.frames_shown(module), "the picture shown")
                shot = self.sway.grab(OUTPUT)
                if w.attaches(module) == 1:  # no step yet
                    self.assertEqual(shot.differences(desktop), [], "the screen is not the desktop it covers")
                self.end(module, desktop)

    def test_the_grid_in_the_outputs_pixels_from_the_users_left(self):
        for scale, transform in ((1.5, "normal"), (1.25, "90"), (1, "270")):
            with self.subTest(scale=scale, transform=transform):
                desktop = self.sway.show_desktop(OUTPUT, WIDTH, HEIGHT, scale=scale, transform=transform)
                module = self.start("-speed", "fast")
                squares, found = w.wait_for(lambda: w.cells(self.sway.grab(OUTPUT), desktop, 68, 4),
                                            "4 cells of 68 pixels", timeout=w.TIMEOUT)
                self.assertNotIn("other", squares.values())
                columns = sorted(column for column, _ in found)
                self.assertEqual(columns, list(range(len(columns))), "the first pass does not start at the left")
                self.end(module, desktop)

    def test_scale_and_transform_changed_while_running(self):
        desktop = self.sway.show_desktop(OUTPUT, WIDTH, HEIGHT)
        module = self.start("-speed", "fast", "-size", "small")
        w.wait_for(lambda: w.cells(self.sway.grab(OUTPUT), desktop, 34, 4), "cells")
        self.sway.msg("output", OUTPUT, "scale", "1.5")
        w.wait_for(lambda: self.sway.outputs()[OUTPUT][2] == 800, "the output at scale 1.5")
        # The same pixels: the picture stays, and the steps go on over it.
        before = len(w.cells(self.sway.grab(OUTPUT), desktop, 34, 4)[1])
        w.wait_for(lambda: len((w.cells(self.sway.grab(OUTPUT), desktop, 34, 4) or (0, []))[1]) > before + 2,
                   "more cells over the same picture at scale 1.5")
        self.sway.msg("output", OUTPUT, "transform", "90")
        black = w.Image(HEIGHT, WIDTH, bytes(3 * WIDTH * HEIGHT))
        squares, _ = w.wait_for(lambda: w.cells(self.sway.grab(OUTPUT), black, 34, 4), "cells over black, turned")
        self.assertNotIn("other", squares.values())
        self.assertTrue(module.running())
        self.assertEqual(w.end_with_key(self.sway, module), 0)
        self.assertNotIn("tessellon-wayland:", module.stderr())


if __name__ == "__main__":
    unittest.main()
