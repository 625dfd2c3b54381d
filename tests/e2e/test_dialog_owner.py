"""The dialog's owner: the top-level window of the /c: window (the settings
window that launched it), or without a handle the window that was in the
foreground; a handle that names no window leaves it to the application
window. The host's parent is disabled meanwhile as before. (Wine 8 leaves a
window owned by a window of another process when that window goes, so the
end of the program with its owner is proven in win_tests.)"""
import tempfile
import unittest
from pathlib import Path

import harness
from dialog_view import host_events, start_host, wait_dialog


class DialogOwnerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.log = Path(tempfile.mkdtemp(prefix="tessellon-dialog-owner-")) / "host.log"
        cls.host, cls.page, cls.settings = start_host(cls.log)

    @classmethod
    def tearDownClass(cls):
        cls.host.kill()

    def setUp(self):
        harness.no_saver_running()

    def dialog(self, *args):
        p = harness.start(*args)
        self.addCleanup(p.kill)
        d = wait_dialog()
        (application,) = [w for w in harness.saver_windows() if w["class"] == "TessellonApp"]
        harness.post_close(format(d.form["hwnd"], "x"))
        self.assertEqual(p.wait(), 0)
        return d.form["owner"], int(application["hwnd"], 16)

    def test_owned_by_the_top_level_window_of_the_host_window(self):
        # The page's root is the settings window, which is also the one disabled.
        for handle in (self.page, self.settings):
            with self.subTest(handle=handle):
                before = host_events(self.log)
                owner, _ = self.dialog(f"/c:{handle}")
                self.assertEqual(owner, self.settings)
                disabled = [e for e in host_events(self.log)[len(before):] if e[0] == "enabled"]
                self.assertEqual(disabled, [("enabled", 0), ("enabled", 1)] if handle == self.page else [])

    def test_without_a_handle_owned_by_the_foreground_window(self):
        probe = harness.start("foreground", "60000", program=harness.PROBE)
        self.addCleanup(probe.kill)
        harness.wait_for(lambda: '"foreground"' in probe.stdout(), "the probe's window in the foreground")
        self.assertIn('"foreground":true', probe.stdout())
        foreground = int(probe.stdout().split('"hwnd":"')[1].split('"')[0], 16)
        owner, _ = self.dialog()
        self.assertEqual(owner, foreground)

    def test_a_handle_that_names_no_window_leaves_the_application_window(self):
        owner, application = self.dialog("/c:-1")
        self.assertEqual(owner, application)


if __name__ == "__main__":
    unittest.main()
