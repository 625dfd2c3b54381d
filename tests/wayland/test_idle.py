"""The idle runner starts the module: swayidle (where installed) runs it after
its time-out with no input, and a key press ends it again."""
import shutil
import unittest

import wharness as w

OUTPUT = "HEADLESS-1"


@unittest.skipUnless(shutil.which("swayidle"), "swayidle is not installed")
class IdleRunnerTest(unittest.TestCase):
    def test_swayidle_starts_it_after_the_timeout_and_a_key_ends_it(self):
        sway = w.Sway()
        self.addCleanup(sway.stop)
        desktop = sway.show_desktop(OUTPUT, 800, 600)
        idle = w.Swayidle(sway)
        self.addCleanup(idle.stop)
        w.wait_for(idle.modules, "the module started by swayidle")
        w.wait_for(lambda: w.cells(sway.grab(OUTPUT), desktop, 34, 4), "cells on the output")
        idle.end_module_with_key()
        self.assertEqual(idle.modules(), [])
        w.wait_for(lambda: sway.grab(OUTPUT).differences(desktop, 1) == [], "the desktop again")


if __name__ == "__main__":
    unittest.main()
