"""A desktop picture large enough to be read in several bands of rows
(2560 x 1600: four bands) is the desktop itself, band for band, through the
shared segment and through XGetImage (-no-shm): every square of the first
pass that is not a cell shows the desktop exactly, the lowest band's
included."""
import unittest

import xharness as x

CUBE = 128  # -size large: few squares, each of them checked whole


class PictureBandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("2560x1600x24").use()
        cls.addClassCleanup(cls.server.stop)
        cls.host = x.Host(0, 0, 2560, 1600)
        cls.addClassCleanup(cls.host.stop)
        cls.desktop = x.desktop_shown()

    def test_every_band_is_read_at_its_own_rows(self):
        for copy in ([], ["-no-shm"]):
            with self.subTest(copy=copy or "MIT-SHM"):
                module = x.Module("-fullscreen", "-speed", "fast", "-size", "large", *copy)
                try:
                    squares, _ = x.wait_for(lambda: x.cells(x.screenshot(), self.desktop, CUBE, 2),
                                            "cells over the desktop picture")
                finally:
                    module.terminate()
                    x.wait_for(lambda: x.screenshot().differences(self.desktop, 1) == [], "the desktop again")
                wrong = sorted(k for k, v in squares.items() if v == "other")
                self.assertEqual(wrong, [], "squares that show neither a cell nor the desktop")
                lowest = [row for (_, row), v in squares.items() if v == "desktop" and row * CUBE >= 1200]
                self.assertTrue(lowest, "no square of the lowest band shows the desktop")


if __name__ == "__main__":
    unittest.main()
