"""The Wayland program draws the core's pixels: run with TESSELLON_SEED on one
output over a known desktop, every screenshot of the output is exactly a
frame of tessellon-render for the same seed, size and choices, over the
output's picture as grim read it before the start."""
import sys
import unittest
from pathlib import Path

import wharness as w

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "render"))
import conformance as c  # noqa: E402

OUTPUT = "HEADLESS-1"
WIDTH, HEIGHT = 640, 480


class ConformanceTest(w.DesktopTest):
    DESKTOP_SIZE = (WIDTH, HEIGHT)

    def test_screenshots_are_frames_of_the_renderer(self):
        for seed, size in ((9001, "small"), (31337, "random")):
            with self.subTest(size=size):
                w.wait_for(lambda: self.sway.grab(OUTPUT).differences(self.desktop, 1) == [], "the desktop")
                desktop = self.sway.logs / f"desktop-{seed}.png"
                desktop.write_bytes(self.sway.run("grim", "-t", "png", "-o", OUTPUT, "-"))
                shots = c.Shots(lambda: self.sway.grab(OUTPUT))
                shots.start()
                module = w.Module(self.sway, "-speed", "fast", "-size", size, env={"TESSELLON_SEED": str(seed)})
                self.addCleanup(module.stop)
                w.wait_for(lambda: self.sway.grab(OUTPUT).differences(self.desktop, 1) != [], "the first cell")
                shots.shoot(12, 0.4)
                self.assertEqual(w.end_with_key(self.sway, module), 0)
                found = c.check(self, shots, desktop, seed, 150, "-speed", "fast", "-size", size,
                                keep=self.sway.logs / f"unmatched-{seed}")
                print(f"seed {seed}: steps {found}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
