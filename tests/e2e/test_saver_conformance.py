"""The Windows saver draws the core's pixels: started full screen with
TESSELLON_SEED over a known desktop, every screenshot of the screen is exactly
a frame of tessellon-render (the native build's) for the same seed, cube size
and speed, over the desktop as the screen showed it before the start."""
import os
import subprocess
import sys
import unittest
from pathlib import Path

import harness as h

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "render"))
import conformance as c  # noqa: E402

SCREEN = (1024, 768)


@unittest.skipUnless(c.RENDER.is_file(), f"no renderer at {c.RENDER} (build the native preset first)")
class SaverConformanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        h.no_saver_running()
        cls.addClassCleanup(h.clear_settings)
        pattern = h.desktop_pattern(0, 0, *SCREEN)
        cls.addClassCleanup(pattern.kill)
        h.mouse_to(500, 400)

    def test_screenshots_are_frames_of_the_renderer(self):
        for seed, size, size_index in ((2718, "regular", 1), (1618, "random", 3)):
            with self.subTest(size=size):
                h.set_settings(Speed=0, Size=size_index)  # "Fast"
                desktop = Path(h._LOGS) / f"desktop-{seed}.png"
                h.wait_for(lambda: h.covering_window() is None, "no saver window")
                subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", f"png24:{desktop}"],
                               check=True, timeout=60, stdin=subprocess.DEVNULL)
                shots = c.Shots(h.screenshot)
                shots.start()
                os.environ["TESSELLON_SEED"] = str(seed)
                try:
                    saver = h.start("/s")
                finally:
                    del os.environ["TESSELLON_SEED"]
                h.wait_for(h.covering_window, "the saver window to cover the screen")
                shots.shoot(10, 0.5)
                h.key("space")
                self.assertEqual(saver.wait(), 0)
                found = c.check(self, shots, desktop, seed, 150, "-speed", "fast", "-size", size,
                                keep=Path(h._LOGS) / f"unmatched-{seed}")
                print(f"seed {seed}: steps {found}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
