"""The preview draws the core's pixels: its miniature, watched in the host
window's own process (Wine shows no child window that one process makes in
another's; tests/win's PreviewConformanceTest takes the pictures), run with
TESSELLON_SEED, is at every shot exactly a frame of tessellon-render -preview
for the same seed and cube size, over the picture the miniature started from."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import harness as h

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "render"))
import conformance as c  # noqa: E402

WIN_TESTS = h.BUILD / "tests" / "win" / "win_tests.exe"


@unittest.skipUnless(c.RENDER.is_file(), f"no renderer at {c.RENDER} (build the native preset first)")
class PreviewConformanceTest(unittest.TestCase):
    def setUp(self):
        h.no_saver_running()
        self.addCleanup(h.clear_settings)

    def test_shots_of_the_miniature_are_frames_of_the_renderer(self):
        for seed, size, size_index in ((5150, "regular", 1), (8080, "random", 3)):
            with self.subTest(size=size):
                h.set_settings(Size=size_index)
                folder = Path(tempfile.mkdtemp(prefix="tessellon-preview-shots-"))
                self.addCleanup(shutil.rmtree, folder, True)
                os.environ["TESSELLON_SEED"] = str(seed)
                os.environ["TESSELLON_PREVIEW_SHOTS"] = "Z:" + str(folder).replace("/", "\\")
                try:
                    run = h.start("--gtest_filter=PreviewConformanceTest.*", "--gtest_brief=1", program=WIN_TESTS)
                finally:
                    del os.environ["TESSELLON_SEED"], os.environ["TESSELLON_PREVIEW_SHOTS"]
                self.assertEqual(run.wait(120), 0, run.stdout())
                start = folder / "start.png"
                subprocess.run(["convert", str(folder / "start.ppm"), f"png24:{start}"], check=True, timeout=60)
                shots = c.Shots(None)
                shots.started = 0.0
                times = [int(t) for t in (folder / "times.txt").read_text().split()]
                shots.taken = [(t / 1000, h.Image.read_ppm(folder / f"shot-{i}.ppm")) for i, t in enumerate(times)]
                self.assertEqual(len(shots.taken), 10)
                found = c.check(self, shots, start, seed, 100, "-preview", "152x112", "-size", size,
                                keep=Path(h._LOGS) / f"unmatched-preview-{seed}")
                print(f"seed {seed}: steps {found}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
