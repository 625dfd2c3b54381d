"""The module draws the core's pixels: run with TESSELLON_SEED full screen over
a known desktop, every screenshot is exactly a frame of tessellon-render for
the same seed, size and choices, over the desktop picture the module saw."""
import subprocess
import sys
import unittest
from pathlib import Path

import xharness as x

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "render"))
import conformance as c  # noqa: E402

WIDTH, HEIGHT = 640, 480


class ConformanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb(f"{WIDTH}x{HEIGHT}x24").use()
        cls.desktop_window = x.Host(0, 0, WIDTH, HEIGHT)
        x.mouse_to(WIDTH - 1, HEIGHT - 1)
        x.desktop_shown()

    @classmethod
    def tearDownClass(cls):
        cls.desktop_window.stop()
        cls.server.stop()

    def test_screenshots_are_frames_of_the_renderer(self):
        for seed, size in ((4242, "regular"), (77, "random")):
            with self.subTest(size=size):
                desktop = x.log_dir() / f"desktop-{seed}.png"
                subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", f"png24:{desktop}"],
                               check=True, timeout=60, stdin=subprocess.DEVNULL)
                shots = c.Shots(x.screenshot)
                shots.start()
                module = x.Module("-fullscreen", "-speed", "fast", "-size", size,
                                  env={"TESSELLON_SEED": str(seed)})
                self.addCleanup(module.stop)
                x.wait_for(lambda: x.visible_window("Tessellon"), "the module's window")
                shots.shoot(12, 0.4)
                x.key("a")
                self.assertEqual(module.wait(x.QUICK_EXIT), 0)
                found = c.check(self, shots, desktop, seed, 150, "-speed", "fast", "-size", size,
                                keep=x.log_dir() / f"unmatched-{seed}")
                print(f"seed {seed}: steps {found}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
