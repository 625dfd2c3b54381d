"""The idle runner starts the module: swayidle (where installed) runs it after
its time-out with no input, and a key press ends it again."""
import os
import shutil
import subprocess
import unittest
from pathlib import Path

import wharness as w

OUTPUT = "HEADLESS-1"


def modules_under(pid):
    """Pids of the module among the descendants of pid."""
    found, parents = [], {pid}
    for _ in range(3):  # swayidle, its shell, the module
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                stat = (entry / "stat").read_text()
                exe = os.readlink(entry / "exe")
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) in parents:
                parents.add(int(entry.name))
                if exe == str(w.MODULE):
                    found.append(int(entry.name))
    return sorted(set(found))


@unittest.skipUnless(shutil.which("swayidle"), "swayidle is not installed")
class IdleRunnerTest(unittest.TestCase):
    def test_swayidle_starts_it_after_the_timeout_and_a_key_ends_it(self):
        sway = w.Sway()
        self.addCleanup(sway.stop)
        desktop = sway.show_desktop(OUTPUT, 800, 600)
        idle = subprocess.Popen([*w.USER, "swayidle", "-w", "timeout", "3", f"{w.MODULE} -speed fast -size small"],
                                env=dict(sway.env, ASAN_OPTIONS="detect_leaks=1"), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (idle.terminate(), idle.wait(30)))
        w.wait_for(lambda: modules_under(idle.pid), "the module started by swayidle")
        w.wait_for(lambda: w.cells(sway.grab(OUTPUT), desktop, 34, 4), "cells on the output")
        for _ in range(5):
            w.key(sway)
            try:
                w.wait_for(lambda: not modules_under(idle.pid), "the module ended", timeout=5)
                break
            except AssertionError:
                continue
        self.assertEqual(modules_under(idle.pid), [])
        w.wait_for(lambda: sway.grab(OUTPUT).differences(desktop, 1) == [], "the desktop again")


if __name__ == "__main__":
    unittest.main()
