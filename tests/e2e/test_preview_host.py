"""The preview (/p <handle>) under Wine, driven by tests/tools/win/preview_host.exe,
which behaves like the display settings: a preview window shown after a
while and hidden again, the saver's end and exit code checked against it.
Under Wine one process cannot paint into another's window, so the pixels of
the preview are proven natively; here its process behaviour is."""
import unittest

import harness

HOST = harness.BUILD / "tests" / "tools" / "win" / "preview_host.exe"
SAVER = "Z:" + str(harness.SAVER).replace("/", "\\")


class PreviewTest(unittest.TestCase):
    def setUp(self):
        harness.no_saver_running()

    def start(self, *args, **kwargs):
        """A program that a failed test does not leave running."""
        program = harness.start(*args, **kwargs)
        self.addCleanup(program.kill)
        return program

    def host(self, *args):
        return self.start(SAVER, *args, program=HOST)

    def assert_host_passes(self, program, timeout=harness.TIMEOUT + 30):
        code = program.wait(timeout)
        self.assertEqual(code, 0, program.stdout())
        self.assertTrue(program.stdout().rstrip().endswith("PASS"), program.stdout())

    def test_host_cases(self):
        # run: ends soon after the hiding (the host's limit), with 0, and not before.
        # null / stale: ends at once. destroy: a host window destroyed before
        # it was ever shown ends the wait. zero size: no crash, ends when hidden.
        for case in (["run"], ["run", "--size", "0", "0"], ["null"], ["stale"], ["destroy"]):
            with self.subTest(case=" ".join(case)):
                self.assert_host_passes(self.host(*case))

    def test_saver_started_while_the_preview_paints_runs(self):
        preview = self.host("run", "--show-after", "500", "--shown-for", "8000")
        harness.wait_for(lambda: "painting: mutex released" in preview.stdout(), "the preview to paint")
        harness.mouse_to(512, 384)
        saver = self.start("/s")
        harness.wait_for(harness.covering_window, "the saver to cover the screen")
        harness.stays(saver.running, "the saver", 1.0)
        harness.key("space")
        self.assertEqual(saver.wait(), 0)
        self.assert_host_passes(preview)

    def test_saver_started_while_the_preview_waits_is_refused(self):
        preview = self.host("run", "--show-after", "10000")
        harness.wait_for(lambda: "waiting: mutex held" in preview.stdout(), "the preview to wait")
        saver = self.start("/s")
        self.assertEqual(saver.wait(harness.QUICK_EXIT), 0)
        self.assertTrue(preview.running(), preview.stdout())
        self.assert_host_passes(preview)

    def test_preview_started_while_a_saver_runs_paints(self):
        harness.mouse_to(512, 384)
        saver = self.start("/s")
        harness.wait_for(harness.covering_window, "the saver to cover the screen")
        # The saver holds the mutex, so the host cannot see the preview give it up.
        self.assert_host_passes(self.host("run", "--no-mutex-check"))
        self.assertTrue(saver.running())
        harness.key("space")
        self.assertEqual(saver.wait(), 0)


if __name__ == "__main__":
    unittest.main()
