"""The administrator's policies as the program reads them from the real
registry: the dialog shows a list set by policy disabled with the policy's
entry and never stores it; a bad policy is reported and passed over; the saver
paints with the policy's cube size over the user's own."""
import unittest

import harness as h
from dialog_view import REG_DWORD, click_ok, press, read_message_box, stored_settings, wait_dialog

WS_DISABLED = 0x08000000
MACHINE_POLICY = r"HKEY_LOCAL_MACHINE\Software\Policies\Tessellon"


def disabled(d, name):
    return bool(d.controls[name]["style"] & WS_DISABLED)


class PoliciesTest(unittest.TestCase):
    def setUp(self):
        h.no_saver_running()
        self.addCleanup(h.clear_settings)
        self.addCleanup(h.clear_policies)

    def test_the_dialog_shows_a_list_set_by_policy_disabled_and_stores_only_the_other(self):
        h.set_settings(Speed=0, Size=2)
        h.set_policies(machine={"Speed": 3})
        p = h.start()
        self.addCleanup(p.kill)
        d = wait_dialog()
        self.assertEqual(d.shown(), ("Really Slow", "Small"))
        self.assertTrue(disabled(d, "cbSpeed"))
        self.assertFalse(disabled(d, "cbSize"))
        # Tab skips the disabled list: from OK straight to the size list.
        h.mouse_to(*d.face_point())
        press("Tab", "Down")
        click_ok(d)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(stored_settings(), {"Speed": (REG_DWORD, 0), "Size": (REG_DWORD, 3)})

    def test_a_bad_policy_is_reported_and_with_both_set_ok_stores_nothing(self):
        h.clear_settings()
        h.set_policies(machine={"Speed": "3"}, user={"Speed": 2, "Size": 0})
        p = h.start()
        self.addCleanup(p.kill)
        box = read_message_box()
        self.assertEqual(box["text"], f"Invalid data type for 'Speed' in {MACHINE_POLICY}.")
        d = wait_dialog()
        self.assertEqual(d.shown(), ("Slow", "Large"))
        self.assertTrue(disabled(d, "cbSpeed") and disabled(d, "cbSize"))
        click_ok(d)
        self.assertEqual(p.wait(), 0)
        self.assertEqual(stored_settings(), {})

    def test_the_saver_paints_the_cube_size_of_the_machine_policy(self):
        h.set_settings(Speed=0, Size=2)  # small cubes of the user's own
        h.set_policies(machine={"Size": 0}, user={"Size": 1})
        h.mouse_to(512, 384)
        desktop = h.screenshot()
        saver = h.start("/s")
        self.addCleanup(saver.kill)
        h.wait_for(h.covering_window, "the saver window to cover the screen")

        squares, _ = h.wait_for(lambda: h.cells(h.screenshot(), desktop, 128, 2), "cells of the policy's size",
                                timeout=20)
        self.assertNotIn("other", squares.values())
        h.key("Escape")
        self.assertEqual(saver.wait(), 0)


if __name__ == "__main__":
    unittest.main()
