"""The preview's own window under Wine, driven by tests/tools/win/preview_host.exe: a
borderless child of the host's preview window made by the saver, answering
messages while it paints, that ends the saver when the host closes it or
posts WM_QUIT to it. A host that never shows its window is given up after
half a minute, and a full-screen saver may start then. (Under Wine a child
window in another process's window paints nothing on the screen, so the
miniature's pixels are proven in the saver's own process, by win_tests.)"""
import unittest

import harness

HOST = harness.BUILD / "tests" / "tools" / "win" / "preview_host.exe"
SAVER = "Z:" + str(harness.SAVER).replace("/", "\\")


class PreviewWindowTest(unittest.TestCase):
    def setUp(self):
        harness.no_saver_running()
        harness.clear_settings()

    def host(self, *args):
        program = harness.start(SAVER, *args, program=HOST)
        self.addCleanup(program.kill)
        return program

    def assert_host_passes(self, program, timeout=harness.TIMEOUT + 60):
        code = program.wait(timeout)
        self.assertEqual(code, 0, program.stdout())
        self.assertTrue(program.stdout().rstrip().endswith("PASS"), program.stdout())

    def test_closing_or_quitting_the_preview_window_ends_the_saver_within_a_second(self):
        for case in ("close", "quit"):
            with self.subTest(case=case):
                self.assert_host_passes(self.host(case, "--shown-for", "1500"))

    def test_the_preview_window_is_the_savers_child_over_the_hosts_client_area(self):
        # Checked by the host while the preview paints, for a zero-size one too.
        for size in (("152", "112"), ("0", "0")):
            with self.subTest(size=size):
                self.assert_host_passes(self.host("run", "--shown-for", "1000", "--size", *size))

    def test_a_host_that_never_shows_its_window_is_given_up_and_a_saver_then_runs(self):
        self.assert_host_passes(self.host("hidden", "--show-after", "1000"), timeout=harness.TIMEOUT + 60)
        harness.mouse_to(512, 384)
        saver = harness.start("/s")
        self.addCleanup(saver.kill)
        harness.wait_for(harness.covering_window, "the saver to cover the screen")
        harness.key("space")
        self.assertEqual(saver.wait(), 0)


if __name__ == "__main__":
    unittest.main()
