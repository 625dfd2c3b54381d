"""With the real daemon: Debian's xscreensaver in the same Xvfb, run as an
unprivileged user (it launches no module as root) with a home of its own and
only the module with --root in its list, named by the absolute path of a copy
in a folder that user can read (the daemon looks in its own folder before
$PATH, where an installed module may lie). -activate shows the grid over the
desktop picture (the daemon's screenshot, through the standard helper);
-select 1 stops it, which the daemon logs as a normal stop, and starts it
anew; -deactivate ends the module; each time its shared-memory segment is
gone."""
import os
import re
import shutil
import tempfile
import unittest
from pathlib import Path

import xharness as x
from unprivileged import GROUP, USER
from xscreensaver import Daemon
SETTINGS = """\
mode: one
selected: 0
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
grabDesktopImages: True
chooseRandomImages: False
grabVideoFrames: False
programs: {program} --root \\n
"""


def module_processes(path):
    """Pids of processes running the program at path (a bare name: any program of that name)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                exe = os.readlink(f"/proc/{entry}/exe")
                if exe == str(path) or ("/" not in str(path) and os.path.basename(exe) == str(path)):
                    found.append(int(entry))
            except OSError:
                pass
    return found


@unittest.skipUnless(os.geteuid() == 0, "needs root to run the daemon as another user")
class DaemonTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("1024x768x24").use()
        cls.addClassCleanup(cls.server.stop)
        cls.desktop_window = x.Host(0, 0, 1024, 768)
        cls.addClassCleanup(cls.desktop_window.stop)
        cls.desktop = x.desktop_shown()

        cls.root = Path(tempfile.mkdtemp(prefix="tessellon-daemon-"))
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.root.chmod(0o755)
        folder, home = cls.root / "bin", cls.root / "home"
        folder.mkdir(mode=0o755)
        home.mkdir()
        cls.module, cls.program = cls.install_module(folder)
        (home / ".xscreensaver").write_text(SETTINGS.format(program=cls.program))
        for path in (home, home / ".xscreensaver"):
            shutil.chown(path, USER, GROUP)

        cls.log = cls.root / "daemon.log"
        env = {"HOME": str(home), "PATH": "/usr/bin:/bin", "DISPLAY": os.environ["DISPLAY"],
               "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}
        cls.daemon = Daemon(env, cls.log).start()
        cls.addClassCleanup(cls.daemon.stop)

    @classmethod
    def install_module(cls, folder):
        """Puts the module where the daemon's user can run it: (its path, and the absolute path the daemon's list names)."""
        module = folder / "tessellon"
        shutil.copy2(x.MODULE, module)
        module.chmod(0o755)
        return module, str(module)

    def command(self, *args):
        return self.daemon.command(*args)

    def test_activate_shows_the_grid_over_the_desktop_and_deactivate_ends_it(self):
        self.assertEqual(self.command("-activate").returncode, 0)
        pid = x.wait_for(lambda: (module_processes(self.module) or [None])[0], "the daemon to start the module")
        squares, found = x.wait_for(lambda: x.cells(x.screenshot(), self.desktop, 68, 4),
                                    "cells over the desktop picture", timeout=x.TIMEOUT)
        self.assertNotIn("other", squares.values())
        self.assertIn("desktop", squares.values(), "the desktop picture is not under the grid")
        self.assertTrue(x.segments(pid), "the module does not use shared memory under the daemon")

        # -select counts from 1: the daemon stops the module it runs (logging how
        # it ended) and starts the chosen one anew.
        self.assertEqual(self.command("-select", "1").returncode, 0)
        ended = x.wait_for(lambda: re.search(rf"child pid {pid} \([^)]*tessellon\) exited (\w+)",
                                             self.log.read_text(errors="replace")), "the daemon to log the stop")
        self.assertEqual(ended.group(1), "normally", ended.group(0))
        x.wait_for(lambda: not x.segments(pid), "the stopped module's segment to go", timeout=x.QUICK_EXIT)
        pid = x.wait_for(lambda: next((p for p in module_processes(self.module) if p != pid), None),
                         "the module started anew")

        self.assertEqual(self.command("-deactivate").returncode, 0)
        x.wait_for(lambda: not os.path.exists(f"/proc/{pid}"), "the module to end", timeout=x.QUICK_EXIT)
        x.assert_segments_gone(pid)
        log = self.log.read_text(errors="replace")
        self.assertIn(f'forked "{self.program} --root"', log)
        for trouble in ("tessellon:", "Sanitizer", "runtime error"):
            self.assertNotIn(trouble, log)


if __name__ == "__main__":
    unittest.main()
