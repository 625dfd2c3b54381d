"""The desktop helper lives no longer than the module that started it: it
runs in a process group of its own, dies at once when the module is killed
with SIGKILL, and a helper that hangs is ended after its time-out together
with the processes it started."""
import os
import signal
import time
import unittest

import xharness as x
from test_desktop_picture import helper_of


class HelperLifetimeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("480x320x24").use()
        cls.addClassCleanup(cls.server.stop)
        cls.host = x.Host(0, 0, 480, 320)
        cls.addClassCleanup(cls.host.stop)
        x.desktop_shown()

    def helper(self, name, body):
        path = x.log_dir() / name
        path.write_text("#!/bin/sh\n" + body)
        path.chmod(0o755)
        return str(path)

    def start(self, helper):
        module = x.Module("-window-id", str(self.host.window), "-speed", "fast", env={"TESSELLON_GETIMAGE": helper})
        self.addCleanup(module.stop)
        return module, x.wait_for(lambda: helper_of(module.pid), "the helper to start")

    def test_a_killed_module_takes_its_helper_with_it(self):
        module, helper = self.start(self.helper("hanging-getimage", "exec sleep 120\n"))
        self.assertEqual(os.getpgid(helper), helper, "the helper is not in a process group of its own")
        module.process.send_signal(signal.SIGKILL)
        module.wait()
        x.wait_for(lambda: not x.alive(helper), "the helper to die with the module", timeout=3.0)

    def test_a_helper_that_hangs_is_ended_with_what_it_started(self):
        started = x.log_dir() / "started-by-helper"
        module, helper = self.start(self.helper("forking-getimage", f"sleep 120 &\necho $! > {started}\nwait\n"))
        child = int(x.wait_for(lambda: started.exists() and started.read_text().strip(), "the helper's own child"))
        begun = time.monotonic()
        x.wait_for(lambda: not x.alive(helper) and not x.alive(child), "the helper's group to end after its time-out",
                   timeout=x.TIMEOUT)
        self.assertGreater(time.monotonic() - begun, 5, "the helper was ended long before its time-out")
        self.assertTrue(module.running(), "the module did not go on after its helper's time-out")


if __name__ == "__main__":
    unittest.main()
