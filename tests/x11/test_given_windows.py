"""The module in windows it is given: -window-id (decimal), the window of
$XSCREENSAVER_WINDOW (hex, with --root as the daemon passes it), and -root. It
draws only there, over the picture that the standard helper gives for that
window (the desktop under it), or the root window's contents when the helper
is missing; SIGTERM ends it at once, by that signal, with its
segment gone; a window destroyed under it ends it cleanly; a new window size
starts a fresh picture at that size."""
import signal
import subprocess
import time
import unittest

import xharness as x

AREA = (100, 80, 100 + 476, 80 + 340)  # the host window: left, top, right, bottom


class GivenWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.XServer("800x600x24").use()
        cls.env = {"HOME": str(x.helper_home())}
        cls.desktop_window = x.Host(0, 0, 800, 600)
        cls.desktop = x.desktop_shown()

    @classmethod
    def tearDownClass(cls):
        cls.desktop_window.stop()
        cls.server.stop()

    def host(self):
        """The window to draw in, over the desktop; a screenshot with it shown."""
        left, top, right, bottom = AREA
        host = x.Host(left, top, right - left, bottom - top)
        self.addCleanup(host.stop)
        # Its tiles start at its own corner, so its picture differs from the desktop's there.
        return host, x.wait_for(lambda: (lambda s: s if s.differences(self.desktop, 1) else None)(x.screenshot()),
                                "the host window")

    def wait_cells(self, before, rect):
        def ready():
            shot = x.screenshot()
            got = x.cells(x.crop(shot, rect), x.crop(before, rect), 34, 4)
            return (shot, got[0]) if got else None
        shot, squares = x.wait_for(ready, f"cells in {rect}", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values())
        self.assertIn("desktop", squares.values(), "no square shows the window's own picture")
        return shot

    def assert_unchanged_outside(self, shot, before, rect):
        left, top, right, bottom = rect
        for band in ((0, 0, shot.width, top), (0, bottom, shot.width, shot.height),
                     (0, top, left, bottom), (right, top, shot.width, bottom)):
            self.assertTrue(shot.same_rect(before, *band) if band[0] == 0 and band[2] == shot.width
                            else x.crop(shot, band).data == x.crop(before, band).data,
                            f"the module drew outside its window, in {band}")

    def test_window_id_then_sigterm_ends_it_at_once_without_a_segment(self):
        host, shown = self.host()
        module = x.Module("-window-id", str(host.window), "-speed", "fast", "-size", "small", env=self.env)
        self.addCleanup(module.stop)
        shot = self.wait_cells(self.desktop, AREA)
        self.assert_unchanged_outside(shot, shown, AREA)
        self.assertTrue(x.segments(module.pid))
        started = time.monotonic()
        self.assertEqual(module.terminate(), -signal.SIGTERM)
        self.assertLess(time.monotonic() - started, 2.0, "SIGTERM did not end it at once")
        self.assertEqual(x.segments(module.pid), [], "a shared-memory segment outlived the module")
        self.assertEqual(module.stderr(), "")

    def test_xscreensaver_window_in_hex_with_root_as_the_daemon_passes_it(self):
        host, shown = self.host()
        module = x.Module("--root", "--speed", "fast", "--size", "small",
                          env={**self.env, "XSCREENSAVER_WINDOW": hex(host.window)})
        self.addCleanup(module.stop)
        shot = self.wait_cells(self.desktop, AREA)
        self.assert_unchanged_outside(shot, shown, AREA)
        self.assertEqual(module.terminate(), -signal.SIGTERM)

    def test_without_the_helper_the_root_windows_contents(self):
        host, shown = self.host()
        module = x.Module("-window-id", str(host.window), "-speed", "fast", "-size", "small",
                          env={**self.env, "TESSELLON_GETIMAGE": "/nonexistent/xscreensaver-getimage"})
        self.addCleanup(module.stop)
        self.wait_cells(shown, AREA)  # the window's own picture, as the screen showed it
        self.assertEqual(module.terminate(), -signal.SIGTERM)

    def test_a_window_destroyed_under_it_ends_it_cleanly(self):
        host, _ = self.host()
        module = x.Module("-window-id", hex(host.window), "-speed", "fast", "-size", "small", env=self.env)
        self.addCleanup(module.stop)
        self.wait_cells(self.desktop, AREA)
        host.stop()
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(x.segments(module.pid), [])
        self.assertEqual(module.stderr(), "")

    def test_a_new_size_starts_a_fresh_picture_at_that_size(self):
        host, _ = self.host()
        module = x.Module("-window-id", str(host.window), "-speed", "fast", "-size", "small", env=self.env)
        self.addCleanup(module.stop)
        self.wait_cells(self.desktop, AREA)
        left, top = AREA[0], AREA[1]
        subprocess.run(["xdotool", "windowsize", str(host.window), "600", "450"], check=True, timeout=30)
        grown = (left, top, left + 600, top + 450)
        # The first line of the fresh picture's grid runs the new width; its
        # squares hold the desktop under the grown window, taken anew.
        def fresh():
            shot = x.screenshot()
            line = shot.pixel(left, top)
            return shot if shot.uniform(left, top, grown[2], top + 1) == line else None
        x.wait_for(fresh, "a grid line across the new width", timeout=x.TIMEOUT)
        self.wait_cells(self.desktop, grown)
        self.assertEqual(module.terminate(), -signal.SIGTERM)


class RootWindowTest(unittest.TestCase):
    def test_root_window(self):
        server = x.XServer("640x480x24").use()
        self.addCleanup(server.stop)
        before = x.screenshot()  # the bare root
        module = x.Module("-root", "-speed", "fast", "-size", "small", env={"HOME": str(x.helper_home())})
        self.addCleanup(module.stop)
        squares, _ = x.wait_for(lambda: x.cells(x.screenshot(), before, 34, 4), "cells on the root", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values())
        self.assertEqual(module.terminate(), -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
