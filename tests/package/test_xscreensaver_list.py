"""The package's tessellon-xscreensaver, unpacked into a fresh root of its own
and run as an unprivileged user with a home of their own, beside the real
XScreenSaver daemon on an Xvfb: with no ~/.xscreensaver, `add` makes one
from the daemon's own list with Tessellon at its end, and the daemon, started
before and never restarted, runs it when asked for that program; a second
`add` changes nothing; `remove` takes it out again and the daemon no longer
has it. A file of the user's keeps every other line, and one the command
cannot read as settings is left untouched."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import release as r
import test_daemon
import xharness as x
from unprivileged import GROUP, USER
from xscreensaver import Daemon, as_user
COMMAND = "usr/bin/tessellon-xscreensaver"
MODULE_DIR = "usr/libexec/xscreensaver"


def module_running(home):
    """Pids of modules called tessellon started for the user whose home is home (other tests may run
    modules of their own meanwhile)."""
    found = []
    for pid in test_daemon.module_processes("tessellon"):
        try:
            environment = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"HOME={home}".encode() in environment:
            found.append(pid)
    return found


@unittest.skipUnless(os.geteuid() == 0, "needs root to run the daemon as another user")
class ListTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="tessellon-list-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.root.chmod(0o755)
        subprocess.run(["dpkg-deb", "-x", str(r.deb()), str(self.root / "fs")], check=True, timeout=60)
        (self.root / "fs").chmod(0o755)
        self.home = self.root / "home"
        self.home.mkdir()
        shutil.chown(self.home, USER, GROUP)
        self.settings = self.home / ".xscreensaver"
        # The daemon's folder of modules is where the package puts the module.
        self.env = {"HOME": str(self.home), "PATH": f"{self.root / 'fs' / MODULE_DIR}:/usr/bin:/bin",
                    "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}

    def list_command(self, *args):
        return subprocess.run(as_user(self.env, self.root / "fs" / COMMAND, *args), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)

    def write_settings(self, text):
        self.settings.write_text(text)
        shutil.chown(self.settings, USER, GROUP)

    def start_daemon(self):
        server = x.Xvfb("640x480x24")
        self.addCleanup(server.stop)
        self.env["DISPLAY"] = server.display
        log = self.root / "daemon.log"
        self.daemon = Daemon(self.env, log).start()
        self.addCleanup(self.daemon.stop)
        return log

    def xscreensaver_command(self, *args):
        return self.daemon.command(*args)

    def test_add_lists_it_for_the_running_daemon_and_remove_takes_it_away(self):
        log = self.start_daemon()
        added = self.list_command("add")
        self.assertEqual(added.returncode, 0, added.stderr)
        number = int(re.search(r"as program (\d+)", added.stdout).group(1))
        text = self.settings.read_text()
        self.assertEqual(self.settings.stat().st_uid, self.home.stat().st_uid)
        self.assertFalse((self.home / ".xscreensaver.tessellon-backup").exists(), "nothing to back up")
        programs = re.findall(r"^[-\s]*(?:\S+:\s+)?(\S+) --root", text, re.M)
        self.assertEqual(programs[-1], "tessellon")
        self.assertEqual(len(programs), number)
        self.assertGreater(number, 100, "the daemon's own list comes first")

        # The daemon reads the new file by itself and runs the module as that program.
        self.select_until_started(log, 0, number, 'forked "tessellon --root"')
        x.wait_for(lambda: module_running(self.home), "the module to run")
        self.assertEqual(self.xscreensaver_command("-deactivate").returncode, 0)
        x.wait_for(lambda: not module_running(self.home), "the module to end")

        again = self.list_command("add")
        self.assertEqual((again.returncode, self.settings.read_text()), (0, text))
        self.assertIn("already", again.stdout)

        removed = self.list_command("remove")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertNotIn("tessellon --root", self.settings.read_text())
        self.assertEqual((self.home / ".xscreensaver.tessellon-backup").read_text(), text)
        # Asked for the module's number again, the daemon starts another program: it
        # has read the shorter list.
        mark = len(log.read_text(errors="replace"))
        self.select_until_started(log, mark, number, "forked")
        self.assertNotIn("tessellon", log.read_text(errors="replace")[mark:])
        self.assertEqual(self.list_command("remove").returncode, 0)

    def select_until_started(self, log, mark, number, logged):
        """Asks the daemon for program number until its log, after mark, says `logged`; a request
        that arrives while it is still leaving the last program may come to nothing, so it is
        asked again."""
        started = lambda: logged in log.read_text(errors="replace")[mark:]
        for _ in range(3):
            self.xscreensaver_command("-select", str(number))
            try:
                x.wait_for(started, "the daemon to start a program", timeout=20)
                return
            except AssertionError:
                self.xscreensaver_command("-deactivate")
        self.fail("the daemon started no program when asked; its log:\n" + log.read_text(errors="replace")[-3000:])

    def test_keeps_the_users_lines_and_leaves_a_file_it_cannot_read_alone(self):
        own = ("# mine\nmode:\t\tone\nselected:\t1\nlock:\t\tTrue\nprograms:\t\\\n\t\tmaze -root \\n\\\n"
               "-\t\tqix -root \\n\n\npointerHysteresis:\t10\n")
        self.write_settings(own)
        added = self.list_command("add")
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertIn("as program 3", added.stdout)
        text = self.settings.read_text()
        self.assertEqual(text.replace("\\\n\t\t\t\ttessellon --root\t\t\t\t    \\n", ""), own)
        self.assertEqual((self.home / ".xscreensaver.tessellon-backup").read_text(), own)
        self.assertEqual(self.list_command("remove").stdout.count("removed"), 1)
        self.assertEqual(self.settings.read_text(), own)

        for broken in ("programs: maze -root \\n\\\n", "programs: a \\n\nprograms: b \\n\n"):
            with self.subTest(text=broken):
                self.write_settings(broken)
                for verb in ("add", "remove"):
                    result = self.list_command(verb)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn("nothing changed", result.stderr)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                    self.assertEqual(self.settings.read_text(), broken)

        self.settings.chmod(0)
        result = self.list_command("add")
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot read", result.stderr)


if __name__ == "__main__":
    unittest.main()
