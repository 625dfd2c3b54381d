"""The saver and the activation, under Wine: another program that takes the
activation away (the probe brings a window of its own to the foreground)
ends the saver as a key would, with the password asked when protection is
on; and the animation runs from the moment the window is shown."""
import unittest

import harness
from password_fixtures import SaverTestCase, SystemLibraries, delete_use_password, set_use_password


class SaverActivationTest(SaverTestCase):
    def start_saver(self):
        harness.mouse_to(512, 384)
        saver = harness.start("/s")
        self.addCleanup(saver.kill)
        harness.wait_for(harness.covering_window, "the saver to cover the screen")
        # It draws: new cells come.
        first = harness.screenshot()
        harness.wait_for(lambda: harness.screenshot().differences(first, 1), "cells")
        return saver

    def take_activation(self):
        probe = harness.start("foreground", "5000", program=harness.PROBE)
        self.addCleanup(probe.kill)
        harness.wait_for(lambda: '"foreground"' in probe.stdout(), "the probe's window in the foreground")
        self.assertIn('"ok":true', probe.stdout())

    def test_another_program_taking_the_activation_ends_the_saver(self):
        delete_use_password()
        saver = self.start_saver()
        self.take_activation()
        self.assertEqual(saver.wait(harness.QUICK_EXIT), 0)
        self.assertEqual(harness.screen_state()["screensaver_running"], 0)

    def test_with_protection_the_password_is_asked_first(self):
        set_use_password(1)
        with SystemLibraries(cpl=True) as libraries:
            libraries.answer(1)
            saver = self.start_saver()
            self.take_activation()
            self.assertEqual(saver.wait(harness.QUICK_EXIT), 0)
            self.assertTrue(any(c.startswith("verify ") for c in libraries.calls()), libraries.calls())


if __name__ == "__main__":
    unittest.main()
