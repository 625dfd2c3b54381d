"""A full-screen run at "Really Slow": the screen shows exactly the saver's
buffer. The saver copies only what each step changed; here, between two
steps, parts of its window are invalidated from outside, so that it repaints
them from the buffer, and the screen must not change. A cell drawn into the
buffer but never copied, or copied to the wrong place, would appear or move at
that repaint; a repaint from the background colour would leave a grey area."""
import time
import unittest

import harness as h

CUBE = 34            # "Small"
STEP_SECONDS = 4.0   # "Really Slow"
SCREEN = (1024, 768)
REGION = (20, 20, 300, 420)  # lines, cells of the first columns, and desktop


class SaverShowsItsBufferTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        h.no_saver_running()
        h.set_settings(Speed=3, Size=2)
        cls.addClassCleanup(h.clear_settings)
        pattern = h.desktop_pattern(0, 0, *SCREEN)
        cls.addClassCleanup(pattern.kill)

    def setUp(self):
        """A saver of its own, from its start."""
        h.no_saver_running()
        h.mouse_to(500, 400)
        self.desktop = h.screenshot()
        self.saver = h.saver_for(self)
        self.hwnd = h.wait_for(h.covering_window, "the saver window to cover the screen")["hwnd"]

    def next_step(self, shot):
        """Waits for the screen to change from `shot` (a step was copied);
        returns the time it was seen and the settled screen."""
        h.wait_for(lambda: h.screenshot().differences(shot, 1), "the next painting step",
                   timeout=3 * STEP_SECONDS, interval=0)
        seen = time.monotonic()
        return seen, h.settled_screenshot()  # with the rest of the step's copy

    def repaint_keeps_the_screen(self, area):
        """Between two steps: the screen before and after `area` (None: the
        whole window) is invalidated and repainted. Retries when the check ran
        into the next step."""
        shot = h.screenshot()
        for _ in range(4):
            seen, before = self.next_step(shot)
            # The probe returns once the saver has repainted and waits for
            # input again, when Wine hands the drawing to X.
            result = h.probe("invalidate", self.hwnd, *(area or ()))[-1]
            self.assertTrue(result["ok"] and result["repainted"] and result["idle"], result)
            after = h.settled_screenshot()
            if time.monotonic() - seen < STEP_SECONDS - 1.0:
                return before, after
            shot = after
        self.fail("no check fitted between two steps")

    def test_a_region_invalidated_from_outside_shows_the_buffer(self):
        # Wait for some steps first: the grid and a few cells over the desktop.
        shot = h.screenshot()
        for _ in range(3):
            shot = self.next_step(shot)[1]
        before, after = self.repaint_keeps_the_screen(REGION)
        self.assertTrue(before.differences(self.desktop, 1), "the saver has painted nothing")
        self.assertEqual(after.differences(before), [], "the repainted region differs from what was shown")

    def test_the_whole_window_repainted_from_the_buffer_looks_the_same(self):
        before, after = self.repaint_keeps_the_screen(None)
        self.assertEqual(after.differences(before), [], "the screen did not show the buffer")
        line, squares = h.grid_squares(after, self.desktop, CUBE)
        self.assertIn("cell", squares.values())
        self.assertNotIn("other", squares.values(), "a square is neither a whole cell nor the desktop")

    def test_a_key_ends_it(self):
        h.key("space")
        self.assertEqual(self.saver.wait(), 0)


if __name__ == "__main__":
    unittest.main()
