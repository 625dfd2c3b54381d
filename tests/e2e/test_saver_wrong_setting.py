"""A stored setting of the wrong type: the saver reports it in an error box
captioned "Tessellon", and once that is closed it runs with that setting's
default ("Regular" size: 68-pixel cubes) beside the good speed, and can be
ended as always, here by the Alt key alone."""
import unittest

import harness as h


class SaverWrongSettingTest(unittest.TestCase):
    def test_error_box_then_default_for_the_bad_value(self):
        h.no_saver_running()
        h.set_settings(Speed=0, Size="Large")  # a string where a number belongs
        self.addCleanup(h.clear_settings)
        h.mouse_to(512, 384)
        desktop = h.screenshot()
        saver = h.start("/s")
        self.addCleanup(saver.kill)

        box = h.wait_window(title="Tessellon")
        self.assertEqual(box["class"], "#32770", f"not a message box: {box}")
        h.post_close(box["hwnd"])
        h.wait_for(lambda: not [w for w in h.saver_windows() if w["hwnd"] == box["hwnd"]],
                   "the error box to close")

        h.wait_for(h.covering_window, "the saver window to cover the screen")

        squares, _ = h.wait_for(lambda: h.cells(h.screenshot(), desktop, 68, 2), "cells of the default size",
                                timeout=20)
        self.assertNotIn("other", squares.values())

        # Any key ends it, Alt (a system key) included.
        h.key("Alt_L")
        self.assertEqual(saver.wait(), 0)
        self.assertEqual(h.screen_state()["screensaver_running"], 0)


if __name__ == "__main__":
    unittest.main()
