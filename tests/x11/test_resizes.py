"""A burst of resizes: the module takes a picture for the last size only,
once it has stayed for a moment (the helper, counted through a stand-in that
records each run, runs once at the start and once after the burst), and
meanwhile keeps the window painted."""
import subprocess
import unittest

import xharness as x

LEFT, TOP = 60, 40


class ResizeBurstTest(unittest.TestCase):
    def test_fifty_resizes_run_the_helper_at_most_twice(self):
        server = x.Xvfb("800x600x24").use()
        self.addCleanup(server.stop)
        host = x.Host(LEFT, TOP, 300, 200)
        self.addCleanup(host.stop)
        runs = x.log_dir() / "helper-runs"
        helper = x.log_dir() / "counting-getimage"
        helper.write_text(f"#!/bin/sh\necho \"$@\" >> {runs}\nexit 1\n")  # fails: the root's contents serve
        helper.chmod(0o755)
        module = x.Module("-window-id", host.window, "-speed", "fast", "-size", "small",
                          env={"TESSELLON_GETIMAGE": str(helper)})
        self.addCleanup(module.stop)
        x.wait_for(lambda: runs.exists() and len(runs.read_text().splitlines()) == 1, "the first helper run")

        sizes = [(300 + 7 * i, 200 + 5 * i) for i in range(1, 51)]
        command = ["xdotool"]
        for width, height in sizes:
            command += ["windowsize", str(host.window), str(width), str(height)]
        subprocess.run(command, check=True, timeout=60)
        width, height = sizes[-1]

        # The fresh picture's first grid line runs the last width.
        def fresh():
            shot = x.screenshot()
            line = shot.pixel(LEFT, TOP)
            return shot.uniform(LEFT, TOP, LEFT + width, TOP + 1) == line
        x.wait_for(fresh, "a grid line across the last width", timeout=x.TIMEOUT)
        x.stays(module.running, "the module running", 1.0)
        self.assertLessEqual(len(runs.read_text().splitlines()), 2, "helper runs for a burst of 50 resizes")
        self.assertEqual(module.stderr(), "")


if __name__ == "__main__":
    unittest.main()
