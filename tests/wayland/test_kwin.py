"""The module on KDE's KWin (layer shell, no screen copy) with two outputs:
with its application entry each output shows KWin's own picture of the
desktop pixel for pixel (at scale 1.5 too), then the grid over it; without
the entry, or without a session bus, black with one line that says why; a
key from KWin's fake input ends it with 0 every time; swayidle starts it
there."""
import shutil
import unittest

import wharness as w

WIDTH, HEIGHT = 1024, 768
WHY_NOT = w.kwin_available()


class OnKWin:
    """What the tests on one KWin share; OUTPUTS of WIDTH x HEIGHT at SCALE."""
    OUTPUTS, SCALE = 2, 1

    @classmethod
    def setUpClass(cls):
        cls.kwin = w.KWin(outputs=cls.OUTPUTS, width=WIDTH, height=HEIGHT, scale=cls.SCALE, allowed=[w.MODULE])
        cls.desktops = {output: cls.kwin.show_desktop(output, seed=i) for i, output in enumerate(cls.kwin.outputs)}

    @classmethod
    def tearDownClass(cls):
        cls.kwin.stop()

    def wait_for_desktop(self):
        # What the last module showed may still be on the screen for a frame.
        for output, desktop in self.desktops.items():
            w.wait_for(lambda: self.kwin.grab(output).differences(desktop, 1) == [], f"the desktop on {output}")

    def start(self, *args, env=None, program=w.MODULE):
        self.wait_for_desktop()
        module = w.Module(self.kwin, *args, env=env, program=program)
        self.addCleanup(module.stop)
        return module

    def assert_cells_on_every_output(self, desktops, cube=34):
        for output, desktop in desktops.items():
            squares, _ = w.wait_for(lambda: w.cells(self.kwin.grab(output), desktop, cube, 4),
                                    f"cells of {cube} pixels on {output}")
            self.assertNotIn("other", squares.values(), f"a square on {output} is neither a cell nor the desktop")

    def test_each_output_shows_kwins_desktop_until_the_first_step(self):
        module = self.start("-speed", "really-slow", env={"WAYLAND_DEBUG": "1"})  # the first step after 4 s
        count = len(self.desktops)
        w.wait_for(lambda: len(w.frames_shown(module)) >= count and w.attaches(module) == count, "the pictures shown")
        shots = {output: self.kwin.grab(output) for output in self.desktops}
        if w.attaches(module) == count:  # no step yet
            for output, shot in shots.items():
                self.assertEqual(shot.differences(self.desktops[output]), [], f"{output} is not KWin's desktop")
        self.assertEqual(w.end_with_key(self.kwin, module), 0)


@unittest.skipIf(WHY_NOT, WHY_NOT)
class KWinScaledTest(OnKWin, unittest.TestCase):
    """An output at scale 1.5: 1536 x 1152 physical pixels, KWin's picture in all of them."""
    OUTPUTS, SCALE = 1, 1.5


@unittest.skipIf(WHY_NOT, WHY_NOT)
class KWinTest(OnKWin, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The same program where no entry names it: KWin refuses it the picture.
        cls.unnamed = cls.kwin.root / "tessellon-wayland"
        shutil.copyfile(w.MODULE, cls.unnamed)
        cls.unnamed.chmod(0o755)

    def test_grid_over_the_desktop_on_both_outputs_and_a_key_ends_it(self):
        module = self.start("-speed", "fast", "-size", "small")
        self.assert_cells_on_every_output(self.desktops)
        self.assertEqual(w.end_with_key(self.kwin, module), 0)
        self.assertEqual(module.stderr(), "")

    def test_black_with_one_line_that_says_why(self):
        black = w.Image(WIDTH, HEIGHT, bytes(3 * WIDTH * HEIGHT))
        cases = [
            ("no application entry names it", self.unnamed, {}, "org.kde.KWin.ScreenShot2.Error.NoAuthorized"),
            ("no session bus", w.MODULE, {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.kwin.root}/no-bus"},
             "no D-Bus session bus"),
        ]
        for case, program, env, reason in cases:
            with self.subTest(case):
                module = self.start("-speed", "fast", "-size", "small", env=env, program=program)
                self.assert_cells_on_every_output({output: black for output in self.desktops})
                self.assertEqual(w.end_with_key(self.kwin, module), 0)
                lines = module.stderr().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("tessellon-wayland: the desktop picture is black: "), lines)
                self.assertIn(reason, lines[0])

    @unittest.skipUnless(shutil.which("swayidle"), "swayidle is not installed")
    def test_swayidle_starts_it_after_the_timeout(self):
        self.wait_for_desktop()
        idle = w.Swayidle(self.kwin)
        self.addCleanup(idle.stop)
        w.wait_for(idle.modules, "the module started by swayidle")
        self.assert_cells_on_every_output(self.desktops)
        idle.end_module_with_key()
        self.assertEqual(idle.modules(), [])
        self.wait_for_desktop()


if __name__ == "__main__":
    unittest.main()
