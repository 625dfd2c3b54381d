"""The module in windows it is given: -window-id (decimal), the window of
$XSCREENSAVER_WINDOW (hex, with --root as the daemon passes it, or with no
option; -window ignores it), and -root (the virtual root when one is set). It
draws only there, over the picture that the standard helper gives for that
window (the desktop under it), painted before the first step, or the root
window's contents when the helper is missing (clipped to the screen for a
window partly off it); SIGTERM ends it at once, by that signal, with its segment gone; a window
destroyed under it ends it cleanly; every new window size starts a fresh
picture at that size, with one segment at a time."""
import signal
import subprocess
import time
import unittest

import xharness as x

AREA = (100, 80, 100 + 476, 80 + 340)  # the host window: left, top, right, bottom


class GivenWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("800x600x24").use()
        cls.env = {"HOME": str(x.helper_home())}
        cls.desktop_window = x.Host(0, 0, 800, 600)
        cls.desktop = x.desktop_shown()

    @classmethod
    def tearDownClass(cls):
        cls.desktop_window.stop()
        cls.server.stop()

    def host(self, rect=AREA):
        """The window to draw in, over the desktop; a screenshot with it shown."""
        left, top, right, bottom = rect
        host = x.Host(left, top, right - left, bottom - top)
        self.addCleanup(host.stop)
        # Its tiles start at its own corner, so its picture differs from the desktop's there.
        return host, x.wait_for(lambda: (lambda s: s if s.differences(self.desktop, 1) else None)(x.screenshot()),
                                "the host window")

    def wait_cells(self, before, rect, at_least=4):
        def ready():
            shot = x.screenshot()
            got = x.cells(x.crop(shot, rect), x.crop(before, rect), 34, at_least)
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
        x.assert_segments_gone(module.pid)
        self.assertEqual(module.stderr(), "")

    def test_xscreensaver_window_with_root_or_no_option_but_not_with_window(self):
        for args, given in ((["--root"], True), ([], True), (["-window"], False)):
            with self.subTest(args=args):
                host, shown = self.host()
                module = x.Module(*args, "--speed", "fast", "--size", "small",
                                  env={**self.env, "XSCREENSAVER_WINDOW": hex(host.window)})
                self.addCleanup(module.stop)
                if given:
                    shot = self.wait_cells(self.desktop, AREA)
                    self.assert_unchanged_outside(shot, shown, AREA)
                    self.assertIsNone(x.visible_window("Tessellon"), "a window of its own as well")
                else:
                    x.wait_for(lambda: x.visible_window("Tessellon"), "a window of its own")
                module.terminate()
                self.assertEqual(module.stderr(), "")
                host.stop()

    def test_the_first_picture_is_painted_before_the_first_step(self):
        # A helper that paints the picture black, and a window above the host,
        # so the picture is taken on a pixmap: no one but the module puts
        # black over the host's own picture.
        host, _ = self.host()
        cover = x.Host(700, 500, 40, 40)
        self.addCleanup(cover.stop)
        helper = x.log_dir() / "black-getimage"
        helper.write_text(f'#!/bin/sh\nexec "{x.HOST}" -fill "$2"\n')
        helper.chmod(0o755)
        module = x.Module("-window-id", str(host.window), "-speed", "really-slow", "-size", "small",
                          env={**self.env, "TESSELLON_GETIMAGE": str(helper)})
        self.addCleanup(module.stop)
        width, height = AREA[2] - AREA[0], AREA[3] - AREA[1]
        black = x.Image(width, height, bytes(3 * width * height))

        def painted():
            shot = x.crop(x.screenshot(), AREA)
            if shot.data == black.data:
                return True
            got = x.cells(shot, black, 34, 0)  # or the first step came first
            return got is not None and "other" not in got[0].values()
        x.wait_for(painted, "the black picture in the window", timeout=x.TIMEOUT)
        module.terminate()

    def test_root_means_the_virtual_root_when_one_is_set(self):
        host, shown = self.host()
        x.request("-vroot", host.window)
        module = x.Module("-root", "-speed", "fast", "-size", "small", env=self.env)
        self.addCleanup(module.stop)
        left, top, right, _ = AREA
        # The grid's first line runs along the virtual root's top edge.
        shot = x.wait_for(lambda: (lambda s: s if s.uniform(left, top, right, top + 4) else None)(x.screenshot()),
                          "a grid line along the virtual root", timeout=x.TIMEOUT)
        self.assert_unchanged_outside(shot, shown, AREA)
        module.terminate()

    def test_without_the_helper_the_root_windows_contents_clipped_to_the_screen(self):
        # Inside the screen, and partly off it at either corner (grid lines
        # stay on multiples of the cube on the screen). The squares' picture
        # is the point: the first grid will do, long before the second pass
        # mends the lines over the first one's cells.
        for rect in (AREA, (-68, -34, 272, 204), (596, 430, 936, 702)):
            with self.subTest(rect=rect):
                host, shown = self.host(rect)
                module = x.Module("-window-id", str(host.window), "-size", "small",
                                  env={**self.env, "TESSELLON_GETIMAGE": "/nonexistent/xscreensaver-getimage"})
                self.addCleanup(module.stop)
                on_screen = (max(rect[0], 0), max(rect[1], 0), min(rect[2], 800), min(rect[3], 600))
                self.wait_cells(shown, on_screen, at_least=0)  # the window's own picture, as the screen showed it
                module.terminate()
                host.stop()

    def test_a_window_destroyed_under_it_ends_it_cleanly(self):
        host, _ = self.host()
        module = x.Module("-window-id", hex(host.window), "-speed", "fast", "-size", "small", env=self.env)
        self.addCleanup(module.stop)
        self.wait_cells(self.desktop, AREA)
        host.stop()
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        x.assert_segments_gone(module.pid)
        self.assertEqual(module.stderr(), "")

    def test_every_new_size_starts_a_fresh_picture_with_one_segment_at_a_time(self):
        host, _ = self.host()
        module = x.Module("-window-id", str(host.window), "-speed", "fast", "-size", "small", env=self.env)
        self.addCleanup(module.stop)
        self.wait_cells(self.desktop, AREA)
        self.assertEqual(len(x.segments(module.pid)), 1, "not one shared-memory segment")
        left, top = AREA[0], AREA[1]
        for width, height in ((520, 380), (560, 410), (600, 450)):
            subprocess.run(["xdotool", "windowsize", str(host.window), str(width), str(height)], check=True,
                           timeout=30)
            right = left + width

            # The first line of the fresh picture's grid runs the new width
            # (the window's own picture shows where it grew until then).
            def fresh():
                shot = x.screenshot()
                return shot if shot.uniform(left, top, right, top + 1) == shot.pixel(left, top) else None
            x.wait_for(fresh, f"a grid line across {width} pixels", timeout=x.TIMEOUT)
            self.assertEqual(len(x.segments(module.pid)), 1, f"not one shared-memory segment at {width} x {height}")
        # Its squares hold the desktop under the grown window, taken anew.
        self.wait_cells(self.desktop, (left, top, left + 600, top + 450))
        module.terminate()
        x.assert_segments_gone(module.pid)


class RootWindowTest(unittest.TestCase):
    def test_root_window(self):
        server = x.Xvfb("640x480x24").use()
        self.addCleanup(server.stop)
        before = x.screenshot()  # the bare root
        module = x.Module("-root", "-speed", "fast", "-size", "small", env={"HOME": str(x.helper_home())})
        self.addCleanup(module.stop)
        squares, _ = x.wait_for(lambda: x.cells(x.screenshot(), before, 34, 4), "cells on the root", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values())
        self.assertEqual(module.terminate(), -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
