"""Full-screen runs at "Fast" with "Small" cubes, one per test: cells of the
configured size appear on the grid, column by column, over the snapshot; then
the mouse rules: small moves leave the saver running and add up against the
first position, a long move along one axis never ends it, 3 pixels on both
axes do."""
import time
import unittest

import harness as h

CUBE = 34          # "Small"
START = (500, 400)  # the pointer when the saver starts


class SaverCellsAndMouseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        h.no_saver_running()
        h.set_settings(Speed=0, Size=2)
        cls.addClassCleanup(h.clear_settings)
        pattern = h.desktop_pattern(100, 100, 700, 500)
        cls.addClassCleanup(pattern.kill)

    def setUp(self):
        """A saver of its own, started with the pointer at START."""
        h.no_saver_running()
        h.mouse_to(*START)
        self.desktop = h.screenshot()
        self.saver = h.saver_for(self)
        h.wait_for(h.covering_window, "the saver window to cover the screen")

    def test_cells_of_the_configured_size_appear_column_by_column(self):
        squares, found = h.wait_for(lambda: h.cells(h.screenshot(), self.desktop, CUBE, 4), "four cells on the grid",
                                    timeout=20)
        self.assertNotIn("other", squares.values(), "a square is neither a whole cell nor the desktop")
        # The first pass: one cell in each column from the left, none further on.
        columns = [column for column, row in found]
        self.assertEqual(columns, list(range(len(found))), f"cells at {found}")

    def assert_still_running(self, what):
        h.stays(self.saver.running, f"the saver running after {what}", 1.0)

    def test_mouse_moves_below_3_pixels_on_both_axes_leave_it_running(self):
        x, y = START
        # The first event only records where the pointer is.
        h.mouse_to(x + 1, y)
        self.assert_still_running("the first move")
        h.mouse_to(x + 2, y + 2)
        self.assert_still_running("a move of 2 pixels on both axes")
        for far in range(x + 2, 1024, 60):
            h.mouse_to(far, y + 2)
            time.sleep(0.02)
        h.mouse_to(x + 2, y + 2)
        self.assert_still_running("a long move along the x axis")
        for far in range(y + 2, 768, 60):
            h.mouse_to(x + 2, far)
            time.sleep(0.02)
        h.mouse_to(x + 2, y + 2)
        self.assert_still_running("a long move along the y axis")

    def test_3_pixels_on_both_axes_from_the_first_position_end_it(self):
        # 2 pixels on from the last position, but at least 3 from the first one:
        # the reference did not follow the small moves.
        x, y = START
        h.mouse_to(x + 1, y)  # the first event only records where the pointer is
        h.mouse_to(x + 2, y + 2)
        self.assert_still_running("a move of 2 pixels on both axes")
        h.mouse_to(x + 4, y + 3)
        self.assertEqual(self.saver.wait(), 0)
        state = h.screen_state()
        self.assertEqual(state["screensaver_running"], 0)
        self.assertIs(state["cursor_showing"], True)


if __name__ == "__main__":
    unittest.main()
