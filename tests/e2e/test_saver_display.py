"""Full-screen runs at "Really Slow" (a cell every 4 s), each test a run of its
own from the start, of what a user sees: the window covers the screen and shows
the desktop unchanged; the first painting step lays the grid over the
snapshot; a second saver started meanwhile ends at once and shows nothing; a
key press ends it with exit code 0, and the system is told that no saver runs
any more."""
import time
import unittest

import harness as h

PATTERN = (100, 100, 700, 500)


class SaverDisplayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        h.no_saver_running()
        h.set_settings(Speed=3, Size=1)
        cls.addClassCleanup(h.clear_settings)

    def setUp(self):
        """The pattern on the desktop and a saver of its own over it (one test
        takes the pattern away)."""
        h.no_saver_running()
        self.pattern = h.desktop_pattern(*PATTERN)
        self.addCleanup(self.pattern.kill)
        h.mouse_to(512, 384)
        self.desktop = h.screenshot()
        self.saver = h.saver_for(self)
        self.form = h.wait_for(h.covering_window, "the saver window to cover the screen")

    def test_window_covers_the_screen_topmost_without_frame_and_off_the_taskbar(self):
        self.assertEqual(self.form["rect"], [0, 0, 1024, 768])
        style, exstyle = self.form["style"], self.form["exstyle"]
        self.assertTrue(style & h.WS_POPUP)
        self.assertFalse(style & (h.WS_CAPTION | h.WS_THICKFRAME), "the window has a frame")
        self.assertTrue(exstyle & h.WS_EX_TOPMOST, "the window is not topmost")

        mine = h.saver_windows(self.form["pid"])
        app = [w for w in mine if w["hwnd"] == self.form["owner"]]
        self.assertEqual(len(app), 1, f"the saver window is not owned by the application window: {mine}")
        app = app[0]
        self.assertFalse(app["visible"])
        self.assertEqual(app["exstyle"], h.WS_EX_TOOLWINDOW, f"application window: {app}")

        state = h.screen_state()
        self.assertEqual(state["screensaver_running"], 1)
        self.assertIs(state["cursor_showing"], False)

    def test_screen_shows_the_desktop_unchanged_also_when_the_desktop_goes(self):
        # The first paint may come a moment after the window is shown.
        h.wait_for(lambda: not h.screenshot().differences(self.desktop, 1),
                   "the screen to show the desktop as it was before the start", timeout=3)
        # What is seen is the window's snapshot, not the live desktop: take the
        # pattern away below it and nothing changes.
        self.pattern.kill()
        h.wait_for(lambda: not [w for w in h.windows() if w["class"] == "TessellonProbePattern"],
                   "the pattern window to go")
        self.assertEqual(h.screenshot().differences(self.desktop), [])

    def test_first_step_lays_the_grid_over_the_snapshot(self):
        def changed():
            shot = h.screenshot()
            return shot if shot.differences(self.desktop, 1) else None

        shot = h.wait_for(changed, "the first painting step", timeout=12)
        line, squares = h.grid_squares(shot, self.desktop, 68)
        kinds = list(squares.values())
        # Grid and first cell come with one copy; a second step may follow.
        self.assertIn(kinds.count("cell"), (1, 2))
        self.assertNotIn("other", kinds, "a square is neither a cell nor the desktop")

    def test_second_saver_ends_at_once_and_shows_nothing(self):
        first = self.form["pid"]
        second = h.start("/s")
        seen = []
        start = time.monotonic()
        while second.running() and time.monotonic() - start < h.QUICK_EXIT:
            seen += [w for w in h.saver_windows() if w["pid"] != first and w["visible"]]
        self.assertEqual(second.wait(h.QUICK_EXIT), 0)
        self.assertEqual(seen, [], "the second saver showed a window")
        self.assertTrue(self.saver.running(), "the first saver ended")
        self.assertEqual(h.screen_state()["screensaver_running"], 1,
                         "the second saver's end told the system that no saver runs")
        self.assertEqual([w["hwnd"] for w in h.saver_windows() if w["visible"]], [self.form["hwnd"]])

    def test_key_press_ends_it_with_exit_code_0(self):
        self.assertTrue(self.saver.running())
        h.key("space")
        self.assertEqual(self.saver.wait(), 0)
        self.assertEqual(h.saver_windows(), [])
        state = h.screen_state()
        self.assertEqual(state["screensaver_running"], 0)
        self.assertIs(state["cursor_showing"], True)


if __name__ == "__main__":
    unittest.main()
