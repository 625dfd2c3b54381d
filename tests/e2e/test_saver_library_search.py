"""Libraries that system code loads by name while the saver runs come from the
system directory only: a uxtheme.dll of the test's own (user32 loads that
library by name when a process makes its first window) beside a copy of the
saver and in the current folder is never loaded. Wine takes its own copy of
a library it ships before one that the search finds; the test asks it for the
native one first (uxtheme=n,b), as Windows searches. A program that leaves
the search as it is (the probe) loads the planted copy, so the planting is
shown to work."""
import os
import shutil
import unittest

import harness
from password_fixtures import MPR, SaverTestCase, SystemLibraries, planted_copies, windows_path


class LibrarySearchTest(SaverTestCase):
    def setUp(self):
        super().setUp()
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        self.addCleanup(os.environ.__setitem__, "WINEDLLOVERRIDES", overrides)
        os.environ["WINEDLLOVERRIDES"] = (overrides + ";" if overrides else "") + "uxtheme=n,b"

    def test_a_system_library_planted_beside_the_saver_or_in_the_current_folder_is_never_loaded(self):
        # Any library of the test's own that records its loads will do: the mpr stand-in.
        with planted_copies(MPR, "uxtheme.dll") as program, SystemLibraries() as libraries:
            probe = shutil.copy(harness.PROBE, program.parent / "probe.exe")
            self.assertEqual(harness.start("foreground", "200", program=probe).wait(), 0)
            self.assertEqual(libraries.calls(), [f"load {windows_path(program.parent / 'uxtheme.dll')}"],
                             "the planted copy is not what a program with the usual search loads")
            libraries.clear()

            harness.mouse_to(512, 384)  # keys go to the window under the pointer
            saver = harness.start("/s", program=program)
            self.addCleanup(saver.kill)
            harness.wait_for(harness.covering_window, "the saver to cover the screen")
            harness.key("space")
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(libraries.calls(), [])


if __name__ == "__main__":
    unittest.main()
