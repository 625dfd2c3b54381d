"""The password-change mode (/a) under Wine, with stand-ins for MPR.DLL in the
test prefix's system directory: the call it makes, the one error box of each
failure with its exact text, and the end with exit code 0."""
import os
import unittest

import harness
from password_fixtures import MPR, MPR_WITHOUT_ENTRY, SystemLibraries, planted_copies, read_message_box

PREFIX = "C:\\windows\\system32\\"
# Addresses in the error text have as many hexadecimal digits as a pointer.
DIGITS = 16 if os.environ.get("WINEARCH") == "win64" else 8


class PasswordChangeTest(unittest.TestCase):
    def setUp(self):
        harness.no_saver_running()

    def change_with_box(self, *args, program=harness.SAVER):
        saver = harness.start(*args, program=program)
        self.addCleanup(saver.kill)
        box = read_message_box()
        self.assertIsNotNone(box, "no message box appeared")
        self.assertEqual(saver.wait(), 0)
        return box

    def test_handle_from_the_second_argument_reaches_the_entry_and_nothing_is_shown(self):
        with SystemLibraries(mpr=MPR) as libraries:
            # A box would keep the process waiting; it ends by itself.
            self.assertEqual(harness.start("/a", "1234").wait(), 0)
            self.assertEqual(libraries.calls(), [f"load {PREFIX}MPR.DLL", "change SCRSAVE 1234 0 0"])

    def test_handle_with_the_high_bit_set_reaches_the_entry_sign_extended(self):
        # The stand-in records the handle as a pointer-sized signed number:
        # -1 in both builds, never 4294967295 (zero-extended on 64 bits).
        with SystemLibraries(mpr=MPR) as libraries:
            for handle in ("$FFFFFFFF", "-1"):
                libraries.clear()
                self.assertEqual(harness.start("/a", handle).wait(), 0)
                self.assertEqual(libraries.calls(), [f"load {PREFIX}MPR.DLL", "change SCRSAVE -1 0 0"], handle)

    def test_missing_argument_shows_the_conversion_error_without_an_owner(self):
        with SystemLibraries(mpr=MPR) as libraries:
            box = self.change_with_box("/a")
            self.assertEqual(box, {"owner": "0", "icon": "1", "text": "'' is not a valid integer value"})
            self.assertEqual(libraries.calls(), [f"load {PREFIX}MPR.DLL"])

    def test_library_without_the_entry_is_reported_even_with_a_handle_that_names_no_window(self):
        # /a:1234: ParentWindow 1234 names no window, so the box has no owner
        # (owned by it, the box would never be shown).
        with SystemLibraries(mpr=MPR_WITHOUT_ENTRY):
            box = self.change_with_box("/a:1234")
            self.assertEqual(box["owner"], "0")
            self.assertEqual(box["text"], f"Libarary {PREFIX}MPR.DLL does not contain PwdChangePasswordA used to "
                                          "set the password!")

    def test_failure_inside_the_entry_is_reported(self):
        with SystemLibraries(mpr=MPR) as libraries:
            libraries.fault()
            box = self.change_with_box("/a", "1234")
            self.assertRegex(box["text"], rf"^Access violation at address [0-9A-F]{{{DIGITS}}} in module 'MPR\.DLL'\. "
                                          rf"Write of address 0{{{DIGITS}}}$")
            self.assertEqual(libraries.calls()[-1], "fault")

    def test_box_is_shown_while_another_instance_runs(self):
        # The guard's quit request is pending in this second instance.
        with SystemLibraries(mpr=MPR_WITHOUT_ENTRY):
            harness.mouse_to(512, 384)
            saver = harness.start("/s")
            self.addCleanup(saver.kill)
            harness.wait_for(harness.covering_window, "the saver to cover the screen")
            try:
                box = self.change_with_box("/a", "1234")
                self.assertTrue(box["text"].startswith("Libarary "), box)
            finally:
                harness.key("space")
                self.assertEqual(saver.wait(), 0)

    def test_change_runs_with_no_quit_request_pending_while_another_instance_runs(self):
        with SystemLibraries(mpr=MPR) as libraries:
            harness.mouse_to(512, 384)
            saver = harness.start("/s")
            self.addCleanup(saver.kill)
            harness.wait_for(harness.covering_window, "the saver to cover the screen")
            try:
                libraries.clear()
                self.assertEqual(harness.start("/a", "1234").wait(), 0)
                self.assertEqual(libraries.calls(), [f"load {PREFIX}MPR.DLL", "change SCRSAVE 1234 0 0"])
            finally:
                harness.key("space")
                self.assertEqual(saver.wait(), 0)

    def test_missing_library_is_reported_and_copies_elsewhere_are_never_loaded(self):
        # No MPR.DLL in the system directory; one beside the program and one in
        # the current folder, which would record their loading.
        with planted_copies(MPR, "mpr.dll") as program, SystemLibraries(mpr=None) as libraries:
            box = self.change_with_box("/a", "1234", program=program)
            self.assertEqual(box["text"], f"Could not load library {PREFIX}MPR.DLL -  The password cannot be changed")
            self.assertEqual(libraries.calls(), [])


if __name__ == "__main__":
    unittest.main()
