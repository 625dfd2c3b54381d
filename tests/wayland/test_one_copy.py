"""One saver per display: a second copy started while one covers the output
exits at once with 0 and draws nothing, and a key ends the first with the
desktop back; the lock goes with its holder, even by SIGKILL, so the next
copy covers again."""
import signal
import unittest

import wharness as w

OUTPUT = "HEADLESS-1"


class OneCopyTest(w.DesktopTest):
    def start(self):
        module = w.Module(self.sway, "-speed", "fast", "-size", "small", env={"WAYLAND_DEBUG": "1"})
        self.addCleanup(module.stop)
        w.wait_for(lambda: w.frames_shown(module), f"{module.label} showing")
        return module

    def test_a_second_copy_exits_at_once_and_one_key_ends_the_first(self):
        first = self.start()
        second = w.Module(self.sway, "-speed", "fast", env={"WAYLAND_DEBUG": "1"})
        self.assertEqual(second.wait(w.QUICK_EXIT), 0)
        self.assertNotIn("create_surface", second.stderr(), "the second copy made a surface")
        self.assertEqual(second.stdout(), "")
        self.assertTrue(first.running())
        self.assertEqual(w.end_with_key(self.sway, first), 0)
        # Nothing of the second copy's covers the desktop.
        w.wait_for(lambda: self.sway.grab(OUTPUT).differences(self.desktop, 1) == [], "the desktop again")

    def test_the_lock_goes_with_a_killed_holder(self):
        first = self.start()
        first.process.send_signal(signal.SIGKILL)
        self.assertEqual(first.wait(w.QUICK_EXIT), -signal.SIGKILL)
        w.wait_for(lambda: self.sway.grab(OUTPUT).differences(self.desktop, 1) == [], "the desktop again")
        after = self.start()
        w.wait_for(lambda: w.cells(self.sway.grab(OUTPUT), self.desktop, 34, 2), "cells of the next copy")
        self.assertEqual(after.terminate(), -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
