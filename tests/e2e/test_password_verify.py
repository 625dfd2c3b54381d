"""The password check asked before the saver closes, under Wine, with a
password.cpl stand-in in the test prefix's system directory that answers what
the test sets and records the window it is given."""
import unittest

import harness
from password_fixtures import PASSWORD_CPL, SaverTestCase, SystemLibraries, planted_copies, set_use_password, \
    set_use_password_bytes

PREFIX = "C:\\windows\\system32\\"


def verify_calls(libraries):
    return [c for c in libraries.calls() if c.startswith("verify ")]


class PasswordCheckTest(SaverTestCase):
    def start_saver(self, program=harness.SAVER):
        harness.mouse_to(512, 384)  # keys go to the window under the pointer
        saver = harness.start("/s", program=program)
        self.addCleanup(saver.kill)  # a failed test leaves no saver behind
        window = harness.wait_for(harness.covering_window, "the saver to cover the screen")
        return saver, window

    def test_refused_password_keeps_the_saver_running_until_one_is_accepted(self):
        set_use_password(1)
        with SystemLibraries(cpl=True) as libraries:
            libraries.answer(0)
            saver, window = self.start_saver()
            handle = int(window["hwnd"], 16)
            harness.key("space")
            harness.wait_for(lambda: verify_calls(libraries), "the check to be asked")
            self.assertEqual(verify_calls(libraries), [f"verify {handle} -> 0"])

            # Refused: the cursor is hidden again and the cells keep coming.
            harness.wait_for(lambda: harness.screen_state()["cursor_showing"] is False, "the cursor to be hidden")
            self.assertTrue(saver.running())
            first = harness.screenshot()
            harness.wait_for(lambda: harness.screenshot().differences(first, 1), "new cells after the refusal")
            self.assertTrue(saver.running())

            # The next qualifying movement asks again: the reference is where
            # the pointer was, so one move of 10 on both axes qualifies.
            harness.mouse_by(10, 10)
            harness.wait_for(lambda: len(verify_calls(libraries)) >= 2, "the check to be asked again")
            self.assertEqual(verify_calls(libraries), [f"verify {handle} -> 0"] * 2)
            self.assertTrue(saver.running())

            libraries.answer(1)
            harness.key("space")
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(verify_calls(libraries)[-1], f"verify {handle} -> 1")
            self.assertEqual(libraries.calls()[0], f"load {PREFIX}password.cpl")

    def test_protection_off_never_loads_the_library(self):
        set_use_password(0)
        with SystemLibraries(cpl=True) as libraries:
            libraries.answer(0)
            saver, _ = self.start_saver()
            harness.key("space")
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(libraries.calls(), [])

    def test_failing_component_lets_the_saver_close(self):
        set_use_password(1)
        with SystemLibraries(cpl=True) as libraries:
            libraries.answer(0)
            libraries.fault()
            saver, _ = self.start_saver()
            harness.key("space")
            self.assertEqual(saver.wait(), 0)
            self.assertIn("fault", libraries.calls())

    def test_value_of_another_type_asks_the_check(self):
        set_use_password("0", kind="REG_SZ")
        with SystemLibraries(cpl=True) as libraries:
            libraries.answer(1)
            saver, _ = self.start_saver()
            harness.key("space")
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(len(verify_calls(libraries)), 1)

    def test_short_dwords_and_binary_values_leave_the_saver_closable(self):
        # A dword of fewer than 4 bytes is its bytes as the low part of the
        # number; any other type counts as protection on. The check answers
        # "accepted", so the saver always closes at the first key.
        REG_BINARY, REG_DWORD = 3, 4
        cases = [(REG_DWORD, b"\x00", False), (REG_DWORD, b"\x01", True), (REG_DWORD, b"\x00\x01", True),
                 (REG_BINARY, b"\x00\x00\x00\x00", True), (REG_BINARY, b"", True)]
        for kind, data, asked in cases:
            with self.subTest(kind=kind, data=data), SystemLibraries(cpl=True) as libraries:
                set_use_password_bytes(kind, data)
                libraries.answer(1)
                saver, _ = self.start_saver()
                harness.key("space")
                self.assertEqual(saver.wait(), 0)
                self.assertEqual(len(verify_calls(libraries)), 1 if asked else 0, libraries.calls())

    def test_copies_beside_the_program_and_in_the_current_folder_are_never_loaded(self):
        # Protection on, no password.cpl in the system directory: the saver
        # closes at the first key, whatever the planted copies would answer.
        set_use_password(1)
        with planted_copies(PASSWORD_CPL, "password.cpl") as program, SystemLibraries(cpl=False) as libraries:
            libraries.answer(0)
            saver, _ = self.start_saver(program)
            harness.key("space")
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(libraries.calls(), [])


if __name__ == "__main__":
    unittest.main()
