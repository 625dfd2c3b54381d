"""The command-line entry's compositors as the scripts rely on them: the
command runs on the compositor as its user, with its outputs and desktop,
its exit status is served, and nothing of the compositor outlives it, also
when serve.py is ended by a signal."""
import os
import signal
import subprocess
import sys
import unittest
from pathlib import Path

import wharness as w

SERVE = Path(__file__).resolve().parent.parent / "support" / "serve.py"


def serve(*args, **kwargs):
    return subprocess.Popen([sys.executable, str(SERVE), *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True, **kwargs)


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for task in Path(f"/proc/{parent}/task").glob("*"):
            try:
                kids = [int(p) for p in (task / "children").read_text().split()]
            except OSError:
                continue
            found += kids
            todo += kids
    return found


def alive(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] != "Z"
    except OSError:
        return False


class ServeTest(unittest.TestCase):
    def test_the_command_runs_on_sway_as_its_user_and_its_status_is_served(self):
        p = serve("sway", "--outputs", "2", "--mode", "640x480", "--", "sh", "-c",
                  'id -u; echo "$XDG_RUNTIME_DIR"; echo "${DISPLAY-none}"; grim -t ppm - | head -n 2; exit 7')
        out, err = p.communicate(timeout=120)
        self.assertEqual(p.returncode, 7, err)
        uid, runtime, display, _, size = out.splitlines()
        self.assertEqual(int(uid), w.NOBODY[0])
        self.assertEqual(display, "none")
        self.assertEqual(size, "1280 480", "two outputs side by side")
        self.assertFalse(Path(runtime).exists(), "the compositor's folders outlived it")

        for args in (["sway", "--mode", "640", "--", "true"], ["sway", "--desktop", "/nonexistent.png", "--", "true"],
                     ["sway", "true"]):
            with self.subTest(args=args):
                p = serve(*args)
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, 2)

    def test_a_signal_ends_the_command_and_then_the_compositor(self):
        kinds = [("sway", [])]
        if not w.kwin_available():
            kinds.append(("kwin", ["--build-dir", str(w.BUILD)]))
        for kind, options in kinds:
            with self.subTest(kind=kind):
                ready = Path(w.unprivileged.private_dir(prefix="tessellon-serve-")) / "ready"
                self.addCleanup(lambda folder=ready.parent: subprocess.run(["rm", "-rf", str(folder)]))
                p = serve(kind, *options, "--", "sh", "-c", f'touch {ready}; exec sleep 600')
                w.wait_for(ready.exists, f"the command on {kind}", timeout=120)
                found = descendants(p.pid)
                os.kill(p.pid, signal.SIGTERM)
                p.communicate(timeout=120)
                self.assertEqual(p.returncode, 128 + signal.SIGTERM)
                self.assertEqual([pid for pid in found if alive(pid)], [], f"what outlived serve.py {kind}")


if __name__ == "__main__":
    unittest.main()
