"""Bad input: an unknown option or a bad value gives the usage on stderr and
exit code 2; -h gives it on stdout and 0, -version the product and the
project's version; no display, a display that cannot be opened, a window id
that names no window, a visual the module cannot write and an X error while it
runs (one not about a vanished window) give one clear line on stderr and exit
code 1."""
import re
import unittest
from pathlib import Path

import xharness as x

PROJECT = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
VERSION = re.search(r"project\(\w+ VERSION ([0-9.]+)", PROJECT).group(1)


class CommandLineTest(unittest.TestCase):
    def test_refused_command_lines_exit_2_with_the_usage(self):
        cases = [(["-bogus"], 'unknown option "-bogus"'),
                 (["--speed", "quick"], 'bad speed "quick"'),
                 (["-size"], "-size needs a value"),
                 (["-size", "huge"], 'bad size "huge"'),
                 (["--window-id", "0x"], 'bad window id "0x"'),
                 (["-window-id", "-3"], 'bad window id "-3"'),
                 (["-window-id", "0x0x200001"], 'bad window id "0x0x200001"'),
                 (["root"], 'unknown argument "root"')]
        for args, reason in cases:
            with self.subTest(args=args):
                code, out, err = x.run(*args, env={"DISPLAY": None})
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                lines = err.splitlines()
                self.assertEqual(lines[0], f"tessellon: {reason}")
                self.assertTrue(lines[1].startswith("usage: tessellon "), err)

    def test_help_on_stdout_with_0(self):
        for flag in ("-h", "--help", "-help"):
            code, out, err = x.run(flag, env={"DISPLAY": None})
            self.assertEqual((code, err), (0, ""))
            self.assertTrue(out.startswith("usage: tessellon "))
            self.assertIn("-window-id ID", out)

    def test_version_on_stdout_with_0(self):
        for flag in ("-version", "--version"):
            self.assertEqual(x.run(flag, env={"DISPLAY": None}), (0, f"Tessellon {VERSION}\n", ""))

    def test_no_display_or_one_that_cannot_be_opened(self):
        for args, env, line in [([], {"DISPLAY": None}, "tessellon: no X display: $DISPLAY is not set and -display was not given"),
                                (["-root"], {"DISPLAY": ""}, "tessellon: no X display: $DISPLAY is not set and -display was not given"),
                                (["-display", ":4095"], {}, 'tessellon: cannot open display ":4095"')]:
            with self.subTest(args=args, env=env):
                code, out, err = x.run(*args, env=env)
                self.assertEqual((code, out, err), (1, "", line + "\n"))


class OnADisplayTest(unittest.TestCase):
    def test_a_window_id_that_names_no_window(self):
        server = x.Xvfb("320x240x24").use()
        self.addCleanup(server.stop)
        for args, env, line in [(["-window-id", "0x1fffff0"], {}, "tessellon: window 0x1fffff0 does not exist"),
                                (["--root"], {"XSCREENSAVER_WINDOW": "12345"}, "tessellon: window 0x3039 does not exist"),
                                (["--root"], {"XSCREENSAVER_WINDOW": "nonsense"},
                                 'tessellon: $XSCREENSAVER_WINDOW is not a window id: "nonsense"')]:
            with self.subTest(args=args, env=env):
                code, out, err = x.run(*args, env=env)
                self.assertEqual((code, out, err), (1, "", line + "\n"))

    def test_a_visual_it_cannot_write(self):
        server = x.Xvfb("320x240x8").use()  # 8-bit PseudoColor
        self.addCleanup(server.stop)
        for args in (["-window"], ["-root"]):
            with self.subTest(args=args):
                code, out, err = x.run(*args)
                self.assertEqual((code, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertRegex(err, r"^tessellon: unsupported visual \(depth 8, .*\); a TrueColor visual of 16, 24 "
                                      r"or 32 bits per pixel is needed\n$")

    def test_an_x_error_while_it_runs(self):
        module, window = x.windowed_module(self, "-speed", "fast")
        x.request("-free-gcs", window)  # its next step draws with a GC that is gone
        self.assertEqual(module.wait(x.QUICK_EXIT), 1)
        self.assertEqual(module.stdout(), "")
        self.assertRegex(module.stderr(), r"^tessellon: [^\n]*BadGC[^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
