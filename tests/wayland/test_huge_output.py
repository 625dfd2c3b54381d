"""A 16384 x 16384 output (1 GiB a buffer, beyond what one int32-sized pool
holds for two): covered with its picture and the grid like any other, no
protocol error. One reported larger still (through a filter that lies about
its mode: 32768 x 32768, 4 GiB a buffer, more than any pool holds) is
covered in black with one line that names it, and a key ends it with 0."""
import unittest

import wharness as w

OUTPUT = "HEADLESS-1"
SIDE = 16384
COLOUR = (0x20, 0x30, 0x40)


class HugeOutputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = w.Sway()
        cls.sway.msg("output", OUTPUT, "mode", f"{SIDE}x{SIDE}", "bg", "#203040", "solid_color")
        w.wait_for(lambda: cls.sway.outputs()[OUTPUT][2:4] == (SIDE, SIDE), "the output at 16384 x 16384")
        w.wait_for(lambda: cls.sway.grab(OUTPUT, (0, 0, 8, 8)).uniform(0, 0, 8, 8) == COLOUR, "the background")

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()

    def test_16384_by_16384_gets_its_picture_and_the_grid(self):
        module = w.Module(self.sway, "-speed", "fast", env={"WAYLAND_DEBUG": "1"})
        self.addCleanup(module.stop)
        # The first column, whole: the grid's lines and the first pass's cell.
        strip = (0, 0, 72, SIDE)
        desktop = w.Image(72, SIDE, bytes(COLOUR) * (72 * SIDE))
        squares, _ = w.wait_for(lambda: w.cells(self.sway.grab(OUTPUT, strip), desktop, 68, 1),
                                "a cell of 68 pixels in the first column", timeout=120)
        self.assertNotIn("other", squares.values())
        self.assertEqual(w.end_with_key(self.sway, module), 0)
        said = [line for line in module.stderr().splitlines() if line.startswith("tessellon-wayland:")]
        self.assertEqual(said, [])

    def test_one_too_large_for_any_buffer_is_covered_in_black(self):
        module = w.Module(self.sway, "-speed", "fast", via=w.Filter(self.sway, mode=(2 * SIDE, 2 * SIDE)))
        self.addCleanup(module.stop)
        corners = [(0, 0, 64, 64), (SIDE - 64, SIDE - 64, 64, 64)]
        w.wait_for(lambda: all(self.sway.grab(OUTPUT, c).uniform(0, 0, 64, 64) == (0, 0, 0) for c in corners),
                   "black over the output")
        self.assertEqual(w.end_with_key(self.sway, module), 0)
        self.assertEqual(module.stderr().splitlines(), [
            f"tessellon-wayland: output {OUTPUT} is too large for a picture ({2 * SIDE} x {2 * SIDE} pixels):"
            " covered in black"])


if __name__ == "__main__":
    unittest.main()
