"""The module on one output over a known desktop picture: the screen shows the
copy unchanged until the first step (even when the desktop changes beneath),
then the grid and cells with the saver's structure (lines at multiples of the
cube, 5 pixels thick, cells inside them, no component 255) at two sizes, over
black with -background black; any key ends it with 0, once that key is up
again (or after about 10 s); a 2-pixel move does not end it, a 3-by-3 move
does."""
import unittest

import wharness as w

OUTPUT = "HEADLESS-1"
WIDTH, HEIGHT = 1024, 768
START = (500, 400)  # the pointer when the module starts


class OneOutputTest(w.DesktopTest):
    DESKTOP_SIZE = (WIDTH, HEIGHT)

    def start(self, *args, env=None, desktop_first=True):
        if desktop_first:
            self.wait_for_desktop()
        module = w.Module(self.sway, *args, env=env)
        self.addCleanup(module.stop)
        return module

    def wait_for_desktop(self):
        # What the last module showed may still be on the screen for a frame;
        # a copy of it would be no desktop.
        try:
            w.wait_for(lambda: self.sway.grab(OUTPUT).differences(self.desktop, 1) == [], "the desktop on the output")
        except AssertionError as error:
            kept = self.sway.logs / "no-desktop.ppm"
            self.sway.grab(OUTPUT).save(kept)
            raise AssertionError(f"{error} (the screen: {kept}, kept with TESSELLON_KEEP_LOGS=1)") from None

    def end_with_key(self, module):
        return w.end_with_key(self.sway, module)

    def assert_grid(self, shot_of, desktop, cube, at_least=4):
        try:
            squares, found = w.wait_for(lambda: w.cells(shot_of(), desktop, cube, at_least),
                                        f"{at_least} cells of {cube} pixels", timeout=w.TIMEOUT)
        except AssertionError as error:
            kept = self.sway.logs / f"no-grid-{cube}.ppm"
            shot_of().save(kept)
            raise AssertionError(f"{error} (the screen: {kept}, kept with TESSELLON_KEEP_LOGS=1)") from None
        self.assertNotIn("other", squares.values(), "a square is neither a whole cell nor the desktop")
        columns = [column for column, row in found]
        self.assertEqual(len(set(columns)), len(columns), f"two cells in one column in the first pass: {found}")
        self.assertTrue(w.colours_without_255(shot_of()), "a colour component of 255 on the screen")

    def test_the_copy_until_the_first_step_over_a_changed_desktop_then_a_key_ends_it(self):
        module = self.start("-speed", "really-slow", env={"WAYLAND_DEBUG": "1"})  # the first step after 4 s
        w.wait_for(lambda: w.frames_shown(module) and w.attaches(module) == 1, "the picture shown")
        # The desktop changes beneath: the module's surface keeps showing its copy.
        changed = self.sway.root / "changed.png"
        w.desktop_png(changed, WIDTH, HEIGHT, seed=3)
        self.sway.msg("output", OUTPUT, "bg", str(changed), "stretch")
        shots = []
        w.stays(lambda: shots.append(self.sway.grab(OUTPUT)) or True, "grabbing", 1.0)
        if w.attaches(module) == 1:  # no step yet
            for shot in shots:
                self.assertEqual(shot.differences(self.desktop), [], "the screen is not the copy of the desktop")
        self.assertEqual(self.end_with_key(module), 0)
        # Back to the first picture for the other tests.
        self.sway.show_desktop(OUTPUT, WIDTH, HEIGHT)

    def test_grid_and_cells_at_two_sizes(self):
        for size, cube in (("small", 34), ("large", 128)):
            with self.subTest(size=size):
                module = self.start("-speed", "fast", "-size", size)
                self.assert_grid(lambda: self.sway.grab(OUTPUT), self.desktop, cube)
                self.assertEqual(self.end_with_key(module), 0)
                self.assertEqual(module.stderr(), "")

    def test_black_background_on_request(self):
        module = self.start("--background", "black", "--speed", "fast", "--size", "small")
        black = w.Image(WIDTH, HEIGHT, bytes(3 * WIDTH * HEIGHT))
        self.assert_grid(lambda: self.sway.grab(OUTPUT), black, 34)
        self.assertEqual(self.end_with_key(module), 0)

    def test_the_ending_key_is_swallowed_whole(self):
        # The surface stays while the key is down, so its release comes to
        # the module; a release that never comes is waited for about 10 s.
        for held, ends in ((3000, "at the release"), (25000, "after about 10 s")):
            with self.subTest(ends=ends):
                module = self.start("-speed", "fast", env={"WAYLAND_DEBUG": "1"})
                w.wait_for(lambda: w.attaches(module) >= 1, "the picture presented")
                typist = w.subprocess.Popen([*w.USER, "wtype", "-s", "300", "-P", "a", "-s", str(held), "-p", "a"],
                                            env=self.sway.env, stdin=w.subprocess.DEVNULL)
                self.addCleanup(typist.kill)
                w.wait_for(lambda: w.keys_seen(module, pressed=True), "the key press seen")
                w.stays(module.running, "the module running while the key is down", 2.0)
                if held < 10000:
                    self.assertEqual(module.wait(w.QUICK_EXIT + held / 1000), 0)
                    self.assertTrue(w.keys_seen(module, pressed=False), "the module ended before the release")
                else:
                    w.stays(module.running, "the module waiting for the release", 5.0)
                    self.assertEqual(module.wait(w.QUICK_EXIT), 0)
                    self.assertIsNone(typist.poll(), "the key came up before the module ended")
                typist.kill()
                typist.wait()

    def test_pointer_moves_of_2_pixels_leave_it_running_3_by_3_end_it(self):
        self.wait_for_desktop()
        pointer = w.Pointer(self.sway, WIDTH, HEIGHT)
        self.addCleanup(pointer.stop)
        pointer.move_to(*START)  # the compositor draws the pointer into the output from here on
        module = self.start("-speed", "fast", env={"WAYLAND_DEBUG": "1"}, desktop_first=False)
        w.wait_for(lambda: w.attaches(module) >= 1, "the picture presented")
        px, py = START
        pointer.move_to(px + 1, py)  # the first position seen
        w.stays(module.running, "the module running after the first move", 1.0)
        pointer.move_to(px + 3, py + 2)
        w.stays(module.running, "the module running after a move of 2 pixels", 1.0)
        pointer.move_to(px + 300, py + 2)  # one axis only, however far
        w.stays(module.running, "the module running after a long move along one axis", 1.0)
        pointer.move_to(px + 4, py + 3)
        self.assertEqual(module.wait(w.QUICK_EXIT), 0)


if __name__ == "__main__":
    unittest.main()
