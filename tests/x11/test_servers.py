"""The servers of tests/support as the tests and scripts rely on them: one
that exits at once is a clear error, not a wait; serve.py gives the command
its display and its exit status, and leaves no server behind, also when it
is ended by a signal."""
import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

import xharness as x

SERVE = Path(__file__).resolve().parent.parent / "support" / "serve.py"


def serve(*args, **kwargs):
    return subprocess.Popen([sys.executable, str(SERVE), *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, **kwargs)


def children(pid):
    try:
        return [int(p) for p in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def command(pid):
    try:
        return Path(f"/proc/{pid}/cmdline").read_text().split("\0")
    except OSError:
        return [""]


class ServersTest(unittest.TestCase):
    def test_a_server_that_exits_at_once_is_a_clear_error(self):
        started = time.monotonic()
        with self.assertRaises(x.ServerError) as caught:
            x.Xvfb("640x480x7")  # no such depth
        self.assertLess(time.monotonic() - started, 20, "waited past the server's end")
        self.assertIn("did not start", str(caught.exception))
        self.assertIn("exited", str(caught.exception))

        p = serve("xvfb", "--screen", "640x480x7", "--", "true")
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(len(err.strip().splitlines()), 1, err)
        self.assertIn("Xvfb 640x480x7 did not start", err)

    def test_the_command_runs_on_the_server_and_its_status_is_served(self):
        p = serve("xvfb", "--screen", "320x200x24", "--", "sh", "-c",
                  'xdpyinfo | grep dimensions; echo "pid $TESSELLON_X_SERVER_PID"; exit 7')
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 7, err)
        self.assertIn("320x200 pixels", out)
        server = int(out.split("pid ")[1])
        self.assertFalse(x.alive(server), "the server outlived the command")

        for args in (["xvfb", "--screen", "640x480", "--", "true"], ["xvfb", "true"], ["nothing", "--", "true"]):
            with self.subTest(args=args):
                p = serve(*args)
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, 2)

    def test_a_signal_ends_the_command_and_then_the_server(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                p = serve("xvfb", "--", "sleep", "600", start_new_session=True)
                found = x.wait_for(lambda: (lambda pids: len(pids) == 2 and any(command(c)[0] == "sleep" for c in pids)
                                            and pids)(children(p.pid)), "the server and the command")
                os.kill(p.pid, number)
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, 128 + number)
                for pid in found:
                    self.assertFalse(x.alive(pid), f"{pid} outlived serve.py")


if __name__ == "__main__":
    unittest.main()
