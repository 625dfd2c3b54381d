"""Bad input and ends: a bad option gives the usage and 2, -h the usage and 0,
--version the version; no compositor, or one without a layer shell, shared
memory or any output, is one line and 1, and so is a file-size limit that
the buffers pass; without a copy of the outputs (none
offered, a copy that fails or never ends) the picture is black with the grid; SIGTERM, SIGINT and SIGHUP end it at once and
it dies by the signal; a compositor that goes away is one line and 1."""
import signal
import unittest

import wharness as w

OUTPUT = "HEADLESS-1"


class CommandLineTest(unittest.TestCase):
    def test_usage_help_and_version(self):
        for args, code in ((["-bogus"], 2), (["-speed", "warp"], 2), (["--size"], 2), (["stray"], 2),
                           (["-h"], 0), (["--help"], 0)):
            with self.subTest(args=args):
                status, out, err = w.run(None, *args)
                self.assertEqual(status, code)
                usage = err if code else out
                self.assertIn("usage: tessellon-wayland", usage)
                self.assertEqual(out if code else err, "")
        status, out, err = w.run(None, "--version")
        self.assertEqual((status, out, err), (0, "Tessellon 1.0.2.0\n", ""))

    def test_no_compositor(self):
        runtime = w._private_dir()
        self.addCleanup(runtime.rmdir)
        for display in (None, "wayland-9"):
            with self.subTest(display=display):
                status, out, err = w.run(None, env={"XDG_RUNTIME_DIR": str(runtime), "WAYLAND_DISPLAY": display})
                self.assertEqual(status, 1)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn("compositor", err)


class CompositorTest(w.DesktopTest):
    def test_a_compositor_without_what_the_module_needs(self):
        for hidden, said in (("zwlr_layer_shell_v1", "no layer shell"), ("wl_shm", "no shared-memory"),
                             ("wl_output", "no output")):
            with self.subTest(hidden=hidden):
                status, _, err = w.run(self.sway, via=w.Filter(self.sway, hide=[hidden]))
                self.assertEqual(status, 1)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(said, err)

    def test_black_with_the_grid_without_a_copy_of_the_output(self):
        black = w.Image(800, 600, bytes(3 * 800 * 600))
        # No copy offered; a copy that fails after the compositor filled the
        # buffer; a copy that never ends (black after the module's time-out).
        for how in ({"hide": ["zwlr_screencopy_manager_v1"]}, {"copies": "fail"}, {"copies": "never"}):
            with self.subTest(**how):
                module = w.Module(self.sway, "-speed", "fast", "-size", "small", via=w.Filter(self.sway, **how))
                self.addCleanup(module.stop)
                squares, _ = w.wait_for(lambda: w.cells(self.sway.grab(OUTPUT), black, 34, 4), "cells over black")
                self.assertNotIn("other", squares.values())
                self.assertEqual(w.end_with_key(self.sway, module), 0)
                w.wait_for(lambda: self.sway.grab(OUTPUT).differences(self.desktop, 1) == [], "the desktop again")

    def test_a_file_size_limit_is_one_line_and_1(self):
        # The 800 x 600 buffers are 1.9 MB each: past the limit the memory
        # file cannot grow, which must be a line, not a death by SIGXFSZ.
        module = w.Module(self.sway, "--fsize=1000000", w.MODULE, program="prlimit")
        self.assertEqual(module.wait(w.QUICK_EXIT), 1)
        said = module.stderr().splitlines()
        self.assertEqual(len(said), 1, said)
        self.assertRegex(said[0], r"^tessellon-wayland: cannot make \d+ bytes of shared memory: File too large$")

    def test_stop_signals_end_it_at_once_by_the_signal(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                module = w.Module(self.sway, "-speed", "fast", env={"WAYLAND_DEBUG": "1"})
                self.addCleanup(module.stop)
                w.wait_for(lambda: w.attaches(module) >= 2, "a step")
                module.process.send_signal(number)
                self.assertEqual(module.wait(w.QUICK_EXIT), -number)

    def test_the_compositor_killed_under_it(self):
        sway = w.Sway()
        self.addCleanup(sway.stop)
        module = w.Module(sway, "-speed", "fast", env={"WAYLAND_DEBUG": "1"})
        self.addCleanup(module.stop)
        w.wait_for(lambda: w.attaches(module) >= 2, "a step")
        sway.process.kill()
        self.assertEqual(module.wait(w.QUICK_EXIT), 1)
        said = [line for line in module.stderr().splitlines() if line.startswith("tessellon-wayland:")]
        self.assertEqual(len(said), 1, module.stderr()[-2000:])
        self.assertIn("lost the connection to the Wayland compositor", said[0])

if __name__ == "__main__":
    unittest.main()
