"""Savers started at the same moment, as a user or the system may start them:
exactly one covers the screen and keeps running with no input, the others end
at once without touching what belongs to it (the saver-running flag, the mouse
capture, the cursor), and a key press then ends it."""
import time
import unittest

import harness as h

IDLE = 8.0  # seconds with no input in which the running saver must not end


class SaversStartedTogetherTest(unittest.TestCase):
    def setUp(self):
        h.no_saver_running()
        h.set_settings(Speed=0, Size=2)
        self.addCleanup(h.clear_settings)
        h.mouse_to(512, 384)

    def start_together(self, count):
        savers = [h.start("/s") for _ in range(count)]
        for saver in savers:
            self.addCleanup(saver.kill)
        return savers

    def the_one_that_runs(self, savers):
        """Waits until all but one have ended (each with exit code 0); returns that one."""
        h.wait_for(lambda: sum(s.running() for s in savers) <= 1, "all savers but one to end", timeout=h.QUICK_EXIT * 2)
        running = [s for s in savers if s.running()]
        self.assertEqual(len(running), 1, "no saver is left running")
        for saver in savers:
            if saver is not running[0]:
                self.assertEqual(saver.wait(), 0)
        return running[0]

    def assert_runs_alone_until_a_key(self, saver, idle):
        form = h.wait_for(lambda: h.covering_window() or not saver.running(),
                          "the saver window to cover the screen")
        self.assertTrue(saver.running(), "the saver ended with no input")
        h.stays(saver.running, f"the saver running with no input for {idle} s", idle)
        state = h.screen_state()
        self.assertEqual(state["screensaver_running"], 1, "the flag is not set while a saver runs")
        self.assertIs(state["cursor_showing"], False)
        self.assertEqual([w["hwnd"] for w in h.saver_windows() if w["visible"]], [form["hwnd"]])
        h.key("space")
        self.assertEqual(saver.wait(), 0)
        self.assertEqual(h.screen_state()["screensaver_running"], 0)

    def test_two_together_one_runs_with_no_input_until_a_key(self):
        # The fault this guards against came in most but not all trials.
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                savers = self.start_together(2)
                # The refused one ends within a few seconds; the idle time
                # counts from the moment the other covers the screen.
                h.wait_for(h.covering_window, "the saver window to cover the screen")
                started = time.monotonic()
                saver = self.the_one_that_runs(savers)
                self.assert_runs_alone_until_a_key(saver, max(1.0, IDLE - (time.monotonic() - started)))

    def test_five_together_exactly_one_runs_and_the_flag_stays_set(self):
        savers = self.start_together(5)
        saver = self.the_one_that_runs(savers)
        self.assert_runs_alone_until_a_key(saver, 2.0)


if __name__ == "__main__":
    unittest.main()
