"""Where the picture comes from, by the window: -root alone (no virtual root,
no $XSCREENSAVER_WINDOW) reads the root's own contents and shows its first
step at once, never asking the helper (which would wait for ever to raise
the root); a depth-32 window of another client gets the root's contents
under it, not the helper's (which would unmap it and fail), stays mapped
while the module draws in it and gets opaque pixels; an InputOnly window is
refused."""
import subprocess
import time
import unittest

import xharness as x

AREA = (80, 60, 80 + 340, 60 + 238)


def map_state(window):
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=30).stdout
    return next((line.split(":", 1)[1].strip() for line in out.splitlines() if "Map State:" in line), None)


class SourceTest(unittest.TestCase):
    def test_root_alone_reads_the_root_and_never_asks_the_helper(self):
        server = x.Xvfb("640x480x24").use()  # the bare root: -root draws under every window
        self.addCleanup(server.stop)
        before = x.screenshot()
        runs = x.log_dir() / "root-helper-runs"
        helper = x.log_dir() / "hanging-getimage"
        helper.write_text(f"#!/bin/sh\necho \"$@\" >> {runs}\nexec sleep 120\n")
        helper.chmod(0o755)
        started = time.monotonic()
        module = x.Module("-root", "-speed", "fast", "-size", "small",
                          env={"TESSELLON_GETIMAGE": str(helper), "XSCREENSAVER_WINDOW": None})
        self.addCleanup(module.stop)
        x.wait_for(lambda: x.screenshot().differences(before, 1), "the first step", timeout=x.TIMEOUT)
        waited = time.monotonic() - started
        self.assertFalse(runs.exists(), "the helper was asked for the real root")
        # The step is 150 ms after the start; the helper's time-out is 10 s.
        self.assertLess(waited, 2.0, "the first step came late")
        squares, _ = x.wait_for(lambda: x.cells(x.screenshot(), before, 34, 4), "cells on the root")
        self.assertNotIn("other", squares.values())

    def test_a_depth_32_window_stays_mapped_and_is_drawn_in(self):
        desktop = x.desktop_display(self, "640x480x24")
        left, top, right, bottom = AREA
        window = x.Peer("argb", left, top, right - left, bottom - top)
        self.addCleanup(window.stop)
        shown = x.wait_for(lambda: (lambda s: s if s.differences(desktop, 1) else None)(x.screenshot()),
                           "the depth-32 window")
        module = x.Module("-window-id", window.window, "-size", "small", env={"HOME": str(x.helper_home())})
        self.addCleanup(module.stop)
        squares, _ = x.wait_for(lambda: x.cells(x.crop(x.screenshot(), AREA), x.crop(shown, AREA), 34, 3),
                                "cells in the depth-32 window", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values())
        self.assertEqual(window.translucent_pixels(), 0, "pixels a compositing desktop would not show")
        x.stays(lambda: map_state(window.window) == "IsViewable", "the window mapped", 1.0)
        self.assertEqual(module.stderr(), "")

    def test_an_input_only_window_is_refused(self):
        server = x.Xvfb("320x240x24").use()
        self.addCleanup(server.stop)
        window = x.Peer("input-only", 10, 10, 100, 100)
        self.addCleanup(window.stop)
        code, out, err = x.run("-window-id", hex(window.window))
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(err, f"tessellon: window {hex(window.window)} is an InputOnly window, which cannot be "
                              "drawn in\n")


if __name__ == "__main__":
    unittest.main()
