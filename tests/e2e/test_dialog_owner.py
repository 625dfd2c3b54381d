"""The dialog's owner: the top-level window of the /c: window (the settings
window that launched it), or without a handle the window that was in the
foreground. With no window to own it (a handle that names no window, or a
tool window such as the taskbar in the foreground) the dialog stands on its
own, unowned with a taskbar button of its own and the product's name, so it
can be found once other windows cover it. The host's parent is disabled
meanwhile as before. (Wine 8 leaves a window owned by a window of another
process when that window goes, so the end of the program with its owner is
proven in win_tests.)"""
import tempfile
import unittest
from pathlib import Path

import harness
from dialog_view import build_setting, host_events, start_host, wait_dialog

WS_EX_APPWINDOW = 0x00040000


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
        harness.post_close(format(d.form["hwnd"], "x"))
        self.assertEqual(p.wait(), 0)
        return d.form

    def test_owned_by_the_top_level_window_of_the_host_window(self):
        # The page's root is the settings window, which is also the one disabled.
        for handle in (self.page, self.settings):
            with self.subTest(handle=handle):
                before = host_events(self.log)
                form = self.dialog(f"/c:{handle}")
                self.assertEqual(form["owner"], self.settings)
                self.assertEqual(form["exstyle"] & WS_EX_APPWINDOW, 0)
                disabled = [e for e in host_events(self.log)[len(before):] if e[0] == "enabled"]
                self.assertEqual(disabled, [("enabled", 0), ("enabled", 1)] if handle == self.page else [])

    def foreground(self, command):
        probe = harness.start(command, "60000", program=harness.PROBE)
        self.addCleanup(probe.kill)
        harness.wait_for(lambda: '"foreground"' in probe.stdout(), "the probe's window in the foreground")
        self.assertIn('"foreground":true', probe.stdout())
        return int(probe.stdout().split('"hwnd":"')[1].split('"')[0], 16)

    def test_without_a_handle_owned_by_the_foreground_window(self):
        foreground = self.foreground("foreground")
        form = self.dialog()
        self.assertEqual(form["owner"], foreground)
        self.assertEqual(form["text"], "")

    def assert_on_its_own(self, form):
        self.assertEqual(form["owner"], 0)
        self.assertTrue(form["exstyle"] & WS_EX_APPWINDOW, hex(form["exstyle"]))
        self.assertFalse(form["exstyle"] & harness.WS_EX_TOOLWINDOW, hex(form["exstyle"]))
        self.assertEqual(form["text"], build_setting("TESSELLON_PRODUCT_NAME"))

    def test_a_handle_that_names_no_window_gives_a_dialog_on_its_own(self):
        self.assert_on_its_own(self.dialog("/c:-1"))

    def test_a_tool_window_in_the_foreground_gives_a_dialog_on_its_own(self):
        self.foreground("foreground-tool")
        for args in (("/c",), ()):
            with self.subTest(args=args):
                self.assert_on_its_own(self.dialog(*args))


if __name__ == "__main__":
    unittest.main()
