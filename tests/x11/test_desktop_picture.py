"""The desktop picture when the helper misbehaves: one that fails leaves the
root window's contents; one that hangs is killed after its time-out and the
module goes on (never a hang); SIGTERM while it waits for the helper ends the
module at once and takes the helper with it. The helper gets the display the
module opened: -display NAME before $DISPLAY."""
import os
import signal
import time
import unittest

import xharness as x

AREA = (60, 40, 60 + 306, 40 + 204)


class DesktopPictureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("480x320x24").use()
        cls.desktop_window = x.Host(0, 0, 480, 320)
        cls.desktop = x.desktop_shown()
        hanging = x.log_dir() / "hanging-getimage"
        hanging.write_text("#!/bin/sh\nexec sleep 120\n")
        hanging.chmod(0o755)
        cls.hanging = str(hanging)

    @classmethod
    def tearDownClass(cls):
        cls.desktop_window.stop()
        cls.server.stop()

    def start(self, helper, *args, env=None):
        # A fresh window each time: a window keeps what the last module drew.
        left, top, right, bottom = AREA
        host = x.Host(left, top, right - left, bottom - top)
        self.addCleanup(host.stop)
        self.shown = x.wait_for(lambda: (lambda s: s if s.differences(self.desktop, 1) else None)(x.screenshot()),
                                "the host window")
        module = x.Module("-window-id", str(host.window), "-speed", "fast", "-size", "small", *args,
                          env={"TESSELLON_GETIMAGE": helper, "HOME": str(x.helper_home()), **(env or {})})
        self.addCleanup(module.stop)
        return module

    def wait_cells_over_the_window(self, timeout=x.TIMEOUT):
        squares, _ = x.wait_for(lambda: x.cells(x.crop(x.screenshot(), AREA), x.crop(self.shown, AREA), 34, 4),
                                "cells over the window's own picture", timeout=timeout)
        self.assertNotIn("other", squares.values())
        self.assertIn("desktop", squares.values())

    def test_a_failing_helper_leaves_the_roots_contents(self):
        module = self.start("/bin/false")
        self.wait_cells_over_the_window()
        self.assertEqual(module.terminate(), -signal.SIGTERM)

    def test_a_hanging_helper_is_killed_after_its_time_out(self):
        started = time.monotonic()
        module = self.start(self.hanging)
        helper = x.wait_for(lambda: helper_of(module.pid), "the helper to start")
        self.wait_cells_over_the_window(timeout=40)
        waited = time.monotonic() - started
        self.assertGreater(waited, 9.5, "the module did not wait for the helper")
        self.assertLess(waited, 20, "the helper's time-out is far longer than 10 s")
        self.assertFalse(os.path.exists(f"/proc/{helper}"), "the helper outlived its time-out")
        self.assertEqual(module.terminate(), -signal.SIGTERM)

    def test_sigterm_while_waiting_for_the_helper(self):
        module = self.start(self.hanging)
        helper = x.wait_for(lambda: helper_of(module.pid), "the helper to start")
        started = time.monotonic()
        self.assertEqual(module.terminate(), -signal.SIGTERM)
        self.assertLess(time.monotonic() - started, 2.0)
        x.wait_for(lambda: not x.alive(helper), "the helper to end with the module", timeout=x.QUICK_EXIT)

    def test_display_by_name_and_handed_to_the_helper(self):
        record = x.log_dir() / "helper-display"
        helper = x.log_dir() / "recording-getimage"
        helper.write_text(f'#!/bin/sh\nprintf %s "$DISPLAY" > {record}\nexit 1\n')
        helper.chmod(0o755)
        module = self.start(str(helper), "-display", self.server.display, env={"DISPLAY": ":4095"})
        given = x.wait_for(lambda: record.exists() and record.read_text(), "the helper's $DISPLAY")
        self.assertEqual(given, self.server.display)
        self.assertTrue(module.running(), module.stderr())
        module.terminate()


def helper_of(pid):
    """The pid of a child of pid, or None."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as listing:
            children = listing.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


if __name__ == "__main__":
    unittest.main()
