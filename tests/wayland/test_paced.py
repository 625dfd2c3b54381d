"""Nothing drawn that is not shown: with the compositor stopped (SIGSTOP) for
20 s no frame callback comes back, so the module attaches nothing and its CPU
time over the stop is within noise of zero; resumed, the output shows a whole
grid (the buffer it was given last) and the steps go on. A compositor that
runs but sends no frame callback (an output that is off) gets the picture and
nothing more, however often its loop wakes, and when the callback comes back
20 s later the steps go on from where they stopped; one that keeps a buffer
for good gets its steps in the other."""
import signal
import time
import unittest

import wharness as w

OUTPUT = "HEADLESS-1"
STOPPED = 20.0
IDLE_CPU = 0.2  # seconds of CPU over the stop: a loop that drew or spun would take several


class PacedTest(unittest.TestCase):
    def test_no_steps_while_the_compositor_takes_no_frames(self):
        sway = w.Sway()
        self.addCleanup(sway.stop)
        desktop = sway.show_desktop(OUTPUT, 1024, 768)
        module = w.Module(sway, "-speed", "fast", "-size", "small", env={"WAYLAND_DEBUG": "1"})
        self.addCleanup(module.stop)
        w.wait_for(lambda: w.cells(sway.grab(OUTPUT), desktop, 34, 4), "cells")

        sway.process.send_signal(signal.SIGSTOP)
        try:
            # What was under way settles: no buffer attached for several steps' time.
            attached = w.settled(lambda: w.attaches(module), "the buffers attached before the stop")
            cpu = w.cpu_seconds(module.pid)
            time.sleep(STOPPED)
            attached_after, cpu_after = w.attaches(module), w.cpu_seconds(module.pid)
        finally:
            sway.process.send_signal(signal.SIGCONT)
        self.assertLessEqual(attached_after - attached, 0, "buffers attached while no frame came back")
        self.assertLess(cpu_after - cpu, IDLE_CPU, "CPU time while the compositor was stopped")

        w.wait_for(lambda: w.attaches(module) > attached_after + 3, "steps after the compositor resumed")
        squares, _ = w.wait_for(lambda: w.cells(sway.grab(OUTPUT), desktop, 34, 4), "the grid after the stop")
        self.assertNotIn("other", squares.values(), "the screen is not a whole picture after the stop")
        self.assertTrue(module.running())
        module.terminate()

    def test_nothing_drawn_while_a_frame_callback_is_out(self):
        sway = w.Sway()
        self.addCleanup(sway.stop)
        sway.show_desktop(OUTPUT, 1024, 768)
        module = w.Module(sway, "-speed", "fast", env={"WAYLAND_DEBUG": "1"},
                          via=w.Filter(sway, hold_frames=True))
        self.addCleanup(module.stop)
        w.wait_for(lambda: w.attaches(module) == 1, "the picture presented")
        cpu = w.cpu_seconds(module.pid)
        w.stays(lambda: w.attaches(module) == 1, "no buffer attached after the picture", 3.0)
        self.assertLess(w.cpu_seconds(module.pid) - cpu, IDLE_CPU)
        self.assertEqual(module.terminate(), -signal.SIGTERM)

    def test_frames_held_back_stop_the_steps_and_their_release_brings_one(self):
        # While the compositor holds the frame callback back, no step is
        # drawn, however often the loop wakes (nudged with events that ask
        # nothing); once it comes, the steps go on at the speed's pace from
        # where they stopped, without catching up on the time held.
        sway = w.Sway()
        self.addCleanup(sway.stop)
        desktop = sway.show_desktop(OUTPUT, 1024, 768)
        frames = w.Filter(sway)
        module = w.Module(sway, "-speed", "fast", "-size", "small", env={"WAYLAND_DEBUG": "1"}, via=frames)
        self.addCleanup(module.stop)
        w.wait_for(lambda: w.cells(sway.grab(OUTPUT), desktop, 34, 4), "cells")
        frames.hold_frames = True
        w.wait_for(lambda: frames.held, "a frame callback held")
        attached = w.attaches(module)
        held_until = time.monotonic() + STOPPED
        while time.monotonic() < held_until:
            frames.nudge()
            time.sleep(0.05)
        self.assertEqual(w.attaches(module) - attached, 0, "steps drawn while the frame callback was held")
        frames.release_frames()
        released = time.monotonic()
        w.wait_for(lambda: w.attaches(module) > attached, "a step after the release")
        time.sleep(3.0)
        steps, elapsed = w.attaches(module) - attached, time.monotonic() - released
        self.assertLessEqual(steps, elapsed / 0.150 + 2, f"{steps} steps in {elapsed:.1f} s after the release")
        squares, _ = w.wait_for(lambda: w.cells(sway.grab(OUTPUT), desktop, 34, 4), "the grid after the release")
        self.assertNotIn("other", squares.values())
        self.assertEqual(module.terminate(), -signal.SIGTERM)

    def test_steps_go_on_when_the_compositor_keeps_a_buffer(self):
        sway = w.Sway()
        self.addCleanup(sway.stop)
        desktop = sway.show_desktop(OUTPUT, 1024, 768)
        module = w.Module(sway, "-speed", "fast", "-size", "small", env={"WAYLAND_DEBUG": "1"},
                          via=w.Filter(sway, keep_buffer=0))  # the first buffer: the picture
        self.addCleanup(module.stop)
        w.wait_for(lambda: w.attaches(module) > 8, "steps with one buffer kept")
        squares, _ = w.wait_for(lambda: w.cells(sway.grab(OUTPUT), desktop, 34, 6), "cells")
        self.assertNotIn("other", squares.values())
        module.terminate()


if __name__ == "__main__":
    unittest.main()
