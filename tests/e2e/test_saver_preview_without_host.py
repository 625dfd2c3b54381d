"""Preview mode with no host window, or with a handle that names no window:
the program ends at once with exit code 0 and shows nothing. Handles with the
high bit set name no window in either build (/p 4294967295 is out of range
and gives none; $FFFFFFFF and -1 are the same 32-bit value)."""
import unittest

import harness as h


class PreviewWithoutHostTest(unittest.TestCase):
    def test_ends_at_once_and_shows_nothing(self):
        h.no_saver_running()
        # A handle that names nothing: one above every handle in use now.
        unused = max(int(w["hwnd"], 16) for w in h.windows()) + 0x10000
        cases = (["/p"], ["/p", str(unused)], [f"/p:{unused}"],
                 ["/p", "4294967295"], ["/p", "$FFFFFFFF"], ["/p:-1"], ["/p", "-2147483648"])
        # One watch over all the runs; it ends early only if it saw a window.
        watch = h.SaverWindowWatch(timeout=len(cases) * (h.QUICK_EXIT + 15))
        self.addCleanup(watch.stop)
        for args in cases:
            with self.subTest(args=args):
                program = h.start(*args)
                self.assertEqual(program.wait(h.QUICK_EXIT), 0)
                self.assertIsNone(watch.seen())
        self.assertTrue(watch.watching(), "the watch ended before the last run")


if __name__ == "__main__":
    unittest.main()
