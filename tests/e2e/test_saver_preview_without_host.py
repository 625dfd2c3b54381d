"""Preview mode with no host window, or with a handle that names no window:
the program ends at once with exit code 0 and shows nothing. Handles with the
high bit set name no window in either build (/p 4294967295 is out of range
and gives none; $FFFFFFFF and -1 are the same 32-bit value)."""
import time
import unittest

import harness as h


class PreviewWithoutHostTest(unittest.TestCase):
    def test_ends_at_once_and_shows_nothing(self):
        h.no_saver_running()
        # A handle that names nothing: one above every handle in use now.
        unused = max(int(w["hwnd"], 16) for w in h.windows()) + 0x10000
        for args in (["/p"], ["/p", str(unused)], [f"/p:{unused}"],
                     ["/p", "4294967295"], ["/p", "$FFFFFFFF"], ["/p:-1"], ["/p", "-2147483648"]):
            with self.subTest(args=args):
                program = h.start(*args)
                shown = []
                start = time.monotonic()
                while program.running() and time.monotonic() - start < h.QUICK_EXIT:
                    shown += [w for w in h.saver_windows() if w["visible"]]
                self.assertEqual(program.wait(h.QUICK_EXIT), 0)
                self.assertEqual(shown, [])


if __name__ == "__main__":
    unittest.main()
