"""A virtual screen that grows while the saver runs (a monitor plugged in or
woken): at WM_DISPLAYCHANGE the saver covers the whole new screen, its
picture where it was and black on the new part, and goes on.

The screen is Wine's virtual desktop, which a display-mode change resizes
(and Wine then sends WM_DISPLAYCHANGE itself; the test posts one as well), on
an X screen and a Wine prefix of the test's own (the prefix made once in the
build tree), so the session's shared screen keeps its size. Outside a
virtual desktop, Wine 8 keeps the virtual screen's size when X's changes."""
import unittest

import harness as h
import own_session

SMALL, LARGE = (1024, 768), (1280, 960)
PREFIX = own_session.use_prefix("wineprefix-screen")
WM_DISPLAYCHANGE = "7e"


def screen_size(size):
    """The mode set as a settings program sets it: Wine resizes its desktop."""
    result = h.probe("display-mode", *size)
    assert result and result[0]["ok"], result


def setUpModule():
    # Wine's virtual desktop, whose size a display-mode change sets, on an X
    # screen large enough for both sizes.
    own_session.start("1600x1200", prepare=[
        ["reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", "Default", "/f"],
        ["reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "Default", "/d", "%dx%d" % SMALL, "/f"]])


def tearDownModule():
    own_session.stop()


class DisplayChangeTest(unittest.TestCase):
    def setUp(self):
        h.no_saver_running()
        h.set_settings(Speed=3)  # a cell every 4 s: the picture holds still meanwhile
        self.addCleanup(h.clear_settings)
        self.addCleanup(screen_size, SMALL)

    def test_a_grown_screen_is_covered_whole(self):
        desktop = h.desktop_pattern(0, 0, *SMALL)
        self.addCleanup(desktop.kill)
        # The live desktop of the part still to come: a window there now,
        # which shows once the screen grows, unless the saver covers it.
        fresh = h.start("pattern", SMALL[0], 0, *LARGE, program=h.PROBE)
        self.addCleanup(fresh.kill)
        h.wait_for(lambda: '"window"' in fresh.stdout(), "the window of the part to come")
        h.mouse_to(512, 384)
        saver = h.start("/s")
        self.addCleanup(saver.kill)
        window = h.wait_for(lambda: h.covering_window(SMALL), "the saver to cover the screen")
        before = h.settled(h.screenshot, "the saver's first picture")

        screen_size(LARGE)
        h.wait_for(lambda: h.screen_state()["virtual_screen"] == [0, 0, *LARGE], "Wine to see the larger screen")
        h.probe("post", window["hwnd"], WM_DISPLAYCHANGE)

        grown = h.wait_for(lambda: h.covering_window(LARGE), "the saver to cover the larger screen")
        self.assertEqual(grown["rect"], [0, 0, *LARGE])
        self.assertEqual(grown["hwnd"], window["hwnd"])
        h.wait_for(lambda: h.screenshot().uniform(SMALL[0], 0, *LARGE) == (0, 0, 0), "the new part to be black")
        shot = h.screenshot()
        self.assertEqual(shot.uniform(0, SMALL[1], *LARGE), (0, 0, 0))
        # The old part shows what it showed, but for a cell or two painted meanwhile.
        changed = sum(1 for y in range(SMALL[1]) for x in range(0, SMALL[0], 4)
                      if shot.pixel(x, y) != before.pixel(x, y))
        self.assertLess(changed, 2 * 68 * 68 // 4)
        self.assertTrue(saver.running())
        h.key("space")
        self.assertEqual(saver.wait(), 0)


if __name__ == "__main__":
    unittest.main()
