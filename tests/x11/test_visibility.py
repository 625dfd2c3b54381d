"""No work that nobody sees: while the module's window is unmapped or fully
covered, the server gets no image from it (counted through the server's
RECORD extension); once it is seen again, the picture is whole at once and
the steps go on."""
import subprocess
import unittest

import xharness as x

AREA = (100, 80, 100 + 340, 80 + 238)
COVER = (90, 70, 90 + 360, 70 + 258)  # over all of it, its tiles 10 pixels off the window's


class VisibilityTest(unittest.TestCase):
    def setUp(self):
        server = x.Xvfb("640x480x24").use()
        self.addCleanup(server.stop)
        left, top, right, bottom = AREA
        self.host = x.Host(left, top, right - left, bottom - top)
        self.addCleanup(self.host.stop)
        self.shown = x.wait_for(lambda: (lambda s: s if s.pixel(left, top) != (0, 0, 0) else None)(x.screenshot()),
                                "the host window")
        self.module = x.Module("-window-id", self.host.window, "-speed", "fast", "-size", "small",
                               env={"TESSELLON_GETIMAGE": ""})
        self.addCleanup(self.module.stop)
        self.puts = x.PutCounter()
        self.addCleanup(self.puts.stop)
        self.wait_whole()

    def wait_whole(self):
        """The window shows the module's grid and cells, nothing else."""
        squares, _ = x.wait_for(lambda: x.cells(x.crop(x.screenshot(), AREA), x.crop(self.shown, AREA), 34, 2),
                                "the module's picture in its window", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values(), "the window shows part of something else")

    def assert_puts_go_on(self):
        start = self.puts.counts()[0]
        x.wait_for(lambda: self.puts.counts()[0] >= start + 3, "the module's steps")

    def assert_no_puts(self, seconds=1.5):
        start = self.puts.counts()
        x.stays(lambda: self.puts.counts() == start, "no image put while nobody can see the window", seconds)

    def hidden_then_shown(self, hide, show):
        self.assert_puts_go_on()
        hide()
        # What was on its way reaches the server, and the module learns it is hidden.
        x.settled(self.puts.counts, "the images put while the window is hidden")
        self.assert_no_puts()
        show()
        self.wait_whole()
        self.assert_puts_go_on()

    def test_a_window_covered_whole(self):
        holder = {}

        def cover():
            left, top, right, bottom = COVER
            holder["cover"] = x.Host(left, top, right - left, bottom - top)

        self.hidden_then_shown(cover, lambda: holder["cover"].stop())

    def test_a_window_unmapped(self):
        xdotool = lambda verb: subprocess.run(["xdotool", verb, str(self.host.window)], check=True, timeout=30)
        self.hidden_then_shown(lambda: xdotool("windowunmap"), lambda: xdotool("windowmap"))

    def test_partly_covered_it_goes_on(self):
        self.assert_puts_go_on()
        cover = x.Host(AREA[0] + 100, AREA[1] + 50, 100, 100)
        self.addCleanup(cover.stop)
        self.assert_puts_go_on()


if __name__ == "__main__":
    unittest.main()
