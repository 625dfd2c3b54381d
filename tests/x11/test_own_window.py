"""The module in a window of its own over a known desktop picture: it shows
the desktop unchanged, then the grid and cells with the saver's structure
(lines at multiples of the cube, 5 pixels thick, cells 4 pixels inside them,
no component 255) at two sizes, through MIT-SHM and through XPutImage (also
when the server cannot attach the segment, which is then released); any key
ends it with 0, and so does WM_DELETE_WINDOW; a 2-pixel move does not end it,
a 3-by-3 move does."""
import unittest

import xharness as x

START = (500, 400)  # the pointer when the module starts


class OwnWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("1024x768x24").use()
        cls.desktop_window = x.Host(0, 0, 1024, 768)
        x.mouse_to(*START)
        cls.desktop = x.desktop_shown()

    def start(self, *args, env=None):
        module = x.Module("-fullscreen", *args, env=env)
        self.addCleanup(module.stop)
        x.wait_for(lambda: x.visible_window("Tessellon"), "the module's window")
        return module

    def assert_grid(self, cube, at_least=4):
        squares, found = x.wait_for(lambda: x.cells(x.screenshot(), self.desktop, cube, at_least),
                                    f"{at_least} cells of {cube} pixels", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values(), "a square is neither a whole cell nor the desktop")
        columns = [column for column, row in found]
        # The first pass: at most one cell per column (a cell in the row below
        # the screen's edge shows nothing).
        self.assertEqual(len(set(columns)), len(columns), f"two cells in one column in the first pass: {found}")
        self.assertTrue(x.colours_without_255(x.screenshot()), "a colour component of 255 on the screen")

    def test_desktop_unchanged_until_the_first_step_then_a_key_ends_it(self):
        module = self.start("-speed", "really-slow")  # the first step after 4 s
        self.assertEqual(x.screenshot().differences(self.desktop), [], "the window does not show the desktop")
        x.key("a")
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(module.stderr(), "")

    def test_grid_and_cells_at_two_sizes(self):
        for size, cube in (("small", 34), ("large", 128)):
            with self.subTest(size=size):
                # A first pass of 9 to 31 steps of 300 ms: time for screenshots
                # of it on a loaded machine, before the next pass mends its lines.
                module = self.start("-size", size)
                self.assertTrue(x.segments(module.pid), "no shared-memory image on a local display")
                self.assert_grid(cube)
                x.key("shift")
                self.assertEqual(module.wait(x.QUICK_EXIT), 0)
                x.assert_segments_gone(module.pid)

    def test_grid_through_xputimage_without_shared_memory(self):
        module = self.start("--no-shm", "--speed", "fast", "--size", "small")
        self.assert_grid(34)
        self.assertEqual(x.segments(module.pid), [], "a shared-memory segment despite -no-shm")
        x.key("Escape")
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)

    def test_mouse_moves_of_2_pixels_leave_it_running_3_by_3_end_it(self):
        x.mouse_to(*START)
        module = self.start("-speed", "fast")
        px, py = START
        x.mouse_to(px + 1, py)  # the first position seen
        x.stays(module.running, "the module running after the first move", 1.0)
        x.mouse_to(px + 3, py + 2)
        x.stays(module.running, "the module running after a move of 2 pixels", 1.0)
        x.mouse_to(px + 300, py + 2)  # one axis only, however far
        x.stays(module.running, "the module running after a long move along one axis", 1.0)
        x.mouse_to(px + 4, py + 3)
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)


class WindowedTest(unittest.TestCase):
    """-window without -fullscreen: 800 x 600 at the corner; what another
    window uncovers is painted again from the buffer (its Expose)."""

    def test_an_uncovered_part_is_painted_again_and_a_key_ends_it(self):
        desktop = x.desktop_display(self, "1024x768x24")
        module = x.Module("-window", "-speed", "really-slow", "-size", "large")
        self.addCleanup(module.stop)
        x.wait_for(lambda: x.visible_window("Tessellon"), "the module's window")
        covered = (150, 120, 150 + 300, 120 + 200)
        cover = x.Host(150, 120, 300, 200)
        x.wait_for(lambda: x.crop(x.screenshot(), covered).data != x.crop(desktop, covered).data, "the cover")
        cover.stop()

        def painted_again():
            shot = x.screenshot()
            if x.crop(shot, covered).data == x.crop(desktop, covered).data:
                return True  # the picture before the first step
            got = x.cells(x.crop(shot, (0, 0, 800, 600)), x.crop(desktop, (0, 0, 800, 600)), 128, 0)
            return got is not None and "other" not in got[0].values()  # or the grid came first

        x.wait_for(painted_again, "the uncovered part painted from the buffer", timeout=10)
        x.mouse_to(400, 300)
        x.key("Return")
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(module.stderr(), "")

    def test_wm_delete_window_ends_it_another_protocol_does_not(self):
        module, window = x.windowed_module(self, "-speed", "fast")
        x.request("-protocol", window, "WM_TAKE_FOCUS")
        x.stays(module.running, "the module running after WM_TAKE_FOCUS", 1.0)
        x.request("-protocol", window, "WM_DELETE_WINDOW")
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(module.stderr(), "")


class RefusedSharedMemoryTest(unittest.TestCase):
    """A server in another IPC namespace finds no segment of ours: it refuses
    the attach, and the module draws through XPutImage."""

    def test_grid_through_xputimage_with_the_segment_released(self):
        desktop = x.desktop_display(self, "640x480x24", private_ipc=True)
        module = x.Module("-fullscreen", "-speed", "fast", "-size", "small")
        self.addCleanup(module.stop)
        squares, _ = x.wait_for(lambda: x.cells(x.screenshot(), desktop, 34, 4), "4 cells", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values())
        self.assertEqual(x.segments(module.pid), [], "the refused segment was kept")
        x.key("Escape")
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(module.stderr(), "")


class SixteenBitTest(unittest.TestCase):
    """A 16-bit display: the picture is read and written through 5-6-5 pixels."""

    def test_grid_over_the_desktop_at_16_bits(self):
        desktop = x.desktop_display(self, "640x480x16")
        module = x.Module("-fullscreen", "-speed", "fast", "-size", "small")
        self.addCleanup(module.stop)
        squares, found = x.wait_for(lambda: x.cells(x.screenshot(), desktop, 34, 4), "4 cells", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values())
        module.terminate()
        self.assertEqual(module.stderr(), "")


if __name__ == "__main__":
    unittest.main()
