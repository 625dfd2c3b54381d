"""One running instance refuses the saver and the dialog of a later one,
whatever the two modes: a dialog while a saver runs, a saver while a dialog is
open, a dialog while a preview waits for its window, and a second dialog for
the same settings window (which, never shown, still disables the window's
parent and then enables it and brings it to the front). The refused instance
shows nothing and ends at once with exit code 0; the first goes on."""
import tempfile
import unittest
from pathlib import Path

import harness as h
from dialog_view import host_events, start_host, tool, wait_dialog

PREVIEW_HOST = h.BUILD / "tests" / "tools" / "win" / "preview_host.exe"
SAVER = "Z:" + str(h.SAVER).replace("/", "\\")
WATCH_MS = 4000


def watch():
    """Dialogs visible at most, and whether an error box came, over WATCH_MS."""
    (watched,) = [x for x in tool("watch", WATCH_MS) if x["kind"] == "watch"]
    return watched["dialogs"], watched["message_box"]


class CrossModeRefusalTest(unittest.TestCase):
    def setUp(self):
        h.no_saver_running()
        h.clear_settings()
        # The flag a refused saver must leave alone starts clear, whatever an
        # earlier saver (one that was killed) left.
        (cleared,) = h.probe("clear-running")
        self.assertTrue(cleared["ok"], cleared)

    def start(self, *args, **kwargs):
        program = h.start(*args, **kwargs)
        self.addCleanup(program.kill)
        return program

    def assert_refused(self, program, dialogs_before):
        self.assertEqual(watch(), (dialogs_before, False), "the refused instance showed something")
        self.assertEqual(program.wait(h.QUICK_EXIT), 0)

    def close_dialog(self, program, dialog):
        h.post_close(format(dialog.form["hwnd"], "x"))
        self.assertEqual(program.wait(), 0)

    def test_a_dialog_while_a_saver_runs(self):
        h.mouse_to(512, 384)
        saver = self.start("/s")
        form = h.wait_for(h.covering_window, "the saver to cover the screen")
        self.assert_refused(self.start("/c"), 0)
        self.assertTrue(saver.running())
        self.assertEqual([w["hwnd"] for w in h.saver_windows() if w["visible"]], [form["hwnd"]])
        self.assertEqual(h.screen_state()["screensaver_running"], 1)
        h.key("space")
        self.assertEqual(saver.wait(), 0)

    def test_a_saver_while_a_dialog_is_open(self):
        dialog = self.start()
        d = wait_dialog()
        saver = self.start("/s")
        seen = []
        while saver.running():
            seen += [w for w in h.saver_windows() if w["class"] == "TMainForm" and w["visible"]]
            if seen:
                break
        self.assertEqual(saver.wait(h.QUICK_EXIT), 0)
        self.assertEqual(seen, [], "the refused saver showed its window")
        self.assertEqual(h.screen_state()["screensaver_running"], 0)
        self.assertTrue(dialog.running())
        self.close_dialog(dialog, d)

    def test_a_dialog_while_a_preview_waits_for_its_window(self):
        preview = self.start(SAVER, "run", "--show-after", "10000", program=PREVIEW_HOST)
        h.wait_for(lambda: "waiting: mutex held" in preview.stdout(), "the preview to wait")
        self.assert_refused(self.start(), 0)
        self.assertTrue(preview.running(), preview.stdout())
        self.assertEqual(preview.wait(h.TIMEOUT + 30), 0, preview.stdout())
        self.assertTrue(preview.stdout().rstrip().endswith("PASS"), preview.stdout())

    def test_a_second_dialog_for_the_same_settings_window(self):
        log = Path(tempfile.mkdtemp(prefix="tessellon-refusal-")) / "host.log"
        host, page, _ = start_host(log)
        self.addCleanup(host.kill)
        first = self.start(f"/c:{page}")
        d = wait_dialog()
        before = host_events(log)
        self.assertEqual([e for e in before if e[0] == "enabled"], [("enabled", 0)])
        self.assert_refused(self.start(f"/c:{page}"), 1)
        events = h.wait_for(lambda: ("active", 1) in host_events(log)[len(before):] and host_events(log)[len(before):],
                            "the settings window to come to the front")
        # Already disabled, so only the enabling shows; then the front.
        self.assertEqual([e for e in events if e[0] == "enabled"], [("enabled", 1)], events)
        self.assertGreater(events.index(("active", 1)), events.index(("enabled", 1)), events)
        self.assertTrue(first.running(), "the first dialog ended")
        self.close_dialog(first, d)


if __name__ == "__main__":
    unittest.main()
