"""Stop signals: SIGTERM, SIGINT and SIGHUP end the module by that same signal
(the daemon logs a normal stop) with no segment left, at once even while
another client holds the server grabbed, and while the desktop helper runs
(the helper and what it started end with it). kill -9 at random moments while its
window is resized leaves no segment that is not marked for removal: none
outlives the server's detach."""
import os
import random
import signal
import subprocess
import threading
import time
import unittest
from pathlib import Path

import xharness as x

AREA = (40, 30, 40 + 300, 30 + 200)


class StopSignalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("640x480x24").use()
        cls.addClassCleanup(cls.server.stop)
        left, top, right, bottom = AREA
        cls.host = x.Host(left, top, right - left, bottom - top)
        cls.addClassCleanup(cls.host.stop)
        cls.env = {"TESSELLON_GETIMAGE": ""}  # the root's contents: no helper to wait for

    def drawing(self, *args):
        """The module in the host window, once it has drawn steps."""
        module = x.Module("-window-id", self.host.window, "-speed", "fast", "-size", "small", *args, env=self.env)
        self.addCleanup(module.stop)
        x.wait_for(lambda: x.segments(module.pid), "the module's segment")
        counter = x.PutCounter()
        self.addCleanup(counter.stop)
        first = counter.counts()[0]
        x.wait_for(lambda: counter.counts()[0] > first + 1, "the module's steps")
        counter.stop()
        return module

    def test_each_stop_signal_ends_it_by_that_signal(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(number).name):
                module = self.drawing()
                module.process.send_signal(number)
                self.assertEqual(module.wait(x.QUICK_EXIT), -number)
                x.wait_for(lambda: not x.segments(module.pid), "its segment to go")
                self.assertEqual(module.stderr(), "")

    def test_sigterm_ends_it_at_once_while_the_server_is_grabbed(self):
        module = self.drawing()
        grab = x.Peer("grab")
        self.addCleanup(grab.stop)
        # Its next step now waits for a server that answers no one else: its CPU time stands still.
        x.settled(lambda: x.cpu_seconds(module.pid), "the module waiting for the grabbed server", quiet=0.3)
        started = time.monotonic()
        module.process.send_signal(signal.SIGTERM)
        try:
            code = module.process.wait(1.0)
        except subprocess.TimeoutExpired:
            code = None
        waited = time.monotonic() - started
        self.assertEqual(code, -signal.SIGTERM, f"still running {waited:.1f} s after SIGTERM under a grab")
        self.assertEqual(x.unmarked_segments(module.pid), [], "a segment not marked for removal")
        grab.stop()
        x.wait_for(lambda: not x.segments(module.pid), "its segment to go once the server detaches")

    def test_sigterm_while_the_helper_runs_under_a_grab_takes_the_helpers_group(self):
        started_by_helper = x.log_dir() / "helper-child"
        helper = x.log_dir() / "group-getimage"
        helper.write_text(f"#!/bin/sh\nsleep 120 &\necho $! > {started_by_helper}\nexec sleep 120\n")
        helper.chmod(0o755)
        module = x.Module("-window-id", self.host.window, env={"TESSELLON_GETIMAGE": str(helper)})
        self.addCleanup(module.stop)
        child = int(x.wait_for(lambda: started_by_helper.exists() and started_by_helper.read_text().strip(),
                               "the helper to start"))
        grab = x.Peer("grab")
        self.addCleanup(grab.stop)
        module.process.send_signal(signal.SIGTERM)
        try:
            code = module.process.wait(1.0)
        except subprocess.TimeoutExpired:
            code = None
        self.assertEqual(code, -signal.SIGTERM, "still running 1 s after SIGTERM while the helper ran")
        x.wait_for(lambda: not x.alive(child), "what the helper started to end with it", timeout=x.QUICK_EXIT)


class KilledDuringResizesTest(unittest.TestCase):
    """Modules in windows that keep changing size, each killed at a random
    moment; several at a time, each in a window of its own."""
    RUNS, LANES = 24, 4

    def test_kill_9_during_resizes_leaves_no_segment(self):
        server = x.Xvfb("1024x768x24").use()
        self.addCleanup(server.stop)
        failures = []
        # The moments come from one seed, printed, so a failing run can be repeated
        # with TESSELLON_TEST_SEED.
        seed = int(os.environ.get("TESSELLON_TEST_SEED") or random.SystemRandom().randrange(2**32))
        print(f"kill -9 moments from seed {seed} (TESSELLON_TEST_SEED={seed} repeats them)", flush=True)
        lanes_random = [random.Random(seed + i) for i in range(self.LANES)]

        def resize(window, until, moments):
            step = 0
            while not until.is_set():
                step += 1
                size = (200 + 37 * (step % 5), 150 + 23 * (step % 3))
                subprocess.run(["xdotool", "windowsize", str(window), *map(str, size)], check=False, timeout=30)
                until.wait(moments.uniform(0.0, 0.3))  # now and then still long enough for a picture

        def lane(index):
            moments = lanes_random[index]
            host = x.Host(20 + 250 * index, 20, 200, 150)
            try:
                for run in range(self.RUNS // self.LANES):
                    module = x.Module("-window-id", host.window, "-speed", "fast", env={"TESSELLON_GETIMAGE": ""})
                    x.wait_for(lambda: x.segments(module.pid), "the module's segment")
                    done = threading.Event()
                    resizer = threading.Thread(target=resize, args=(host.window, done, random.Random(moments.random())))
                    resizer.start()
                    time.sleep(moments.uniform(0.05, 1.5))
                    module.process.kill()
                    module.process.wait(30)
                    done.set()
                    resizer.join()
                    left = x.unmarked_segments(module.pid)
                    if left:
                        failures.append((index, run, left))
                        subprocess.run(["ipcrm", *sum((["-m", str(s)] for s in left), [])], check=False)
            finally:
                host.stop()

        lanes = [threading.Thread(target=lane, args=(i,)) for i in range(self.LANES)]
        for t in lanes:
            t.start()
        for t in lanes:
            t.join()
        self.assertEqual(failures, [], f"segments left for ever by a killed module (lane, run, ids); seed {seed}")


class SegmentOrderTest(unittest.TestCase):
    """The only moment a kill -9 can leave a segment is between making it and
    marking it for removal: in the module that is one system call (the
    attach), at every new size, never a round trip to the server (a random
    kill rarely lands in even that, so the order itself is checked)."""

    def test_nothing_but_the_attach_between_making_and_marking(self):
        server = x.Xvfb("640x480x24").use()
        self.addCleanup(server.stop)
        host = x.Host(0, 0, 300, 200)
        self.addCleanup(host.stop)
        trace = x.log_dir() / "segments.strace"
        module = x.Module("-o", trace, "-e", "trace=!clock_gettime,gettimeofday", x.MODULE, "-window-id", host.window,
                          env={"TESSELLON_GETIMAGE": ""}, program="strace")
        self.addCleanup(module.stop)
        x.wait_for(lambda: "IPC_RMID" in trace.read_text() if trace.exists() else False, "the first segment")
        subprocess.run(["xdotool", "windowsize", str(host.window), "320", "220"], check=True, timeout=30)
        x.wait_for(lambda: trace.read_text().count("IPC_RMID") >= 2, "the segment at the new size")
        traced = int(Path(f"/proc/{module.pid}/task/{module.pid}/children").read_text().split()[0])
        os.kill(traced, signal.SIGTERM)  # strace itself would let go of it and leave it running
        module.wait(x.QUICK_EXIT)
        lines = [line for line in trace.read_text().splitlines() if "(" in line]
        made = [i for i, line in enumerate(lines) if line.startswith("shmget(")]
        self.assertGreaterEqual(len(made), 2)
        for start in made:
            end = next(i for i in range(start, len(lines)) if lines[i].startswith("shmctl(") and "IPC_RMID" in lines[i])
            between = [line.split("(", 1)[0] for line in lines[start + 1:end]
                       if not (line.startswith("shmctl(") and "IPC_STAT" in line)]  # the sanitizer's own look
            self.assertEqual(between, ["shmat"], "between shmget and its IPC_RMID")

if __name__ == "__main__":
    unittest.main()
