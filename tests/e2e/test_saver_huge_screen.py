"""A virtual screen too large for the back buffer (16384 x 16384): the error is
reported, and then the saver still covers the whole screen, in black (no
snapshot, no cubes), with the saver-running flag and the hidden cursor of a
normal run, and it closes by the usual rules, the password check included.

Wine takes the screen's size from the desktop of its prefix, so this test runs
on an X screen and a Wine prefix of its own (made once in the build tree)."""
import ctypes
import ctypes.util
import os
import time
import unittest

import harness as h
import own_session

SIZE = 16384
PREFIX = own_session.use_prefix("wineprefix-huge")  # before the fixtures look up the system directory

from password_fixtures import SystemLibraries, delete_use_password, read_message_box, set_use_password  # noqa: E402

PATTERN = (8000, 8000, 8400, 8300)  # around the pointer, at the screen's centre
CORNERS = [(0, 0, 64, 64), (SIZE - 64, 0, SIZE, 64), (0, SIZE - 64, 64, SIZE), (SIZE - 64, SIZE - 64, SIZE, SIZE)]


# --- reading the X screen: ImageMagick refuses a screen this large ------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
_x11.XDisplayWidth.argtypes = _x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
Z_PIXMAP = 2


def colours(left, top, right, bottom):
    """The set of (r, g, b) colours in a rectangle of the X screen."""
    display = _x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    assert display, "cannot open the X display"
    try:
        image = _x11.XGetImage(display, _x11.XDefaultRootWindow(display), left, top, right - left, bottom - top,
                               0xFFFFFFFF, Z_PIXMAP)
        assert image, "XGetImage failed"
        try:
            img = image.contents
            assert img.bits_per_pixel == 32, img.bits_per_pixel
            found = set()
            for y in range(img.height):
                row = ctypes.string_at(img.data + y * img.bytes_per_line, 4 * img.width)
                found.update(set(zip(row[2::4], row[1::4], row[0::4])))  # B G R x, little-endian
            return found
        finally:
            _x11.XDestroyImage(image)
    finally:
        _x11.XCloseDisplay(display)


def all_black():
    return all(colours(*area) == {(0, 0, 0)} for area in [PATTERN, *CORNERS])


# --- an X screen and a Wine prefix of the test's own ----------------------------

def saver_is_32_bit():
    image = h.SAVER.read_bytes()[:4096]
    pe = int.from_bytes(image[0x3C:0x40], "little")
    return int.from_bytes(image[pe + 4:pe + 6], "little") == 0x14C


def setUpModule():
    if not saver_is_32_bit():
        raise unittest.SkipTest("a 64-bit saver has the address space for a buffer of this size")
    own_session.start(f"{SIZE}x{SIZE}")


def tearDownModule():
    own_session.stop()


class HugeScreenTest(unittest.TestCase):
    def setUp(self):
        h.no_saver_running()
        self.assertEqual(h.screen_state()["virtual_screen"], [0, 0, SIZE, SIZE])
        pattern = h.start("pattern", *PATTERN, program=h.PROBE)
        self.addCleanup(pattern.kill)
        h.wait_for(lambda: len(colours(*PATTERN)) > 1, "the pattern window to be drawn")
        h.mouse_to(SIZE // 2, SIZE // 2)

    def start_saver(self):
        saver = h.start("/s")
        self.addCleanup(saver.kill)
        box = read_message_box()
        self.assertIsNotNone(box, "no error was reported")
        self.assertEqual(box["text"], "Out of system resources.")
        form = h.wait_for(lambda: h.covering_window((SIZE, SIZE)), "the saver window to cover the screen")
        self.assertEqual(form["rect"], [0, 0, SIZE, SIZE])
        self.assertTrue(form["exstyle"] & h.WS_EX_TOPMOST)
        h.wait_for(all_black, "the whole screen to be black")
        state = h.screen_state()
        self.assertEqual(state["screensaver_running"], 1)
        self.assertIs(state["cursor_showing"], False)
        return saver

    def test_with_protection_a_refused_password_keeps_it_covering_until_one_is_accepted(self):
        set_use_password(1)
        self.addCleanup(delete_use_password)
        with SystemLibraries(cpl=True) as libraries:
            libraries.answer(0)
            saver = self.start_saver()
            h.key("space")
            h.wait_for(lambda: any(c.startswith("verify ") for c in libraries.calls()), "the check to be asked")
            h.wait_for(lambda: h.screen_state()["cursor_showing"] is False, "the cursor to be hidden again")
            h.stays(saver.running, "the saver running after the refusal", 1.0)
            self.assertTrue(h.covering_window((SIZE, SIZE)))
            self.assertTrue(all_black(), "the desktop shows after the refusal")
            libraries.answer(1)
            h.key("space")
            self.assertEqual(saver.wait(), 0)
        self.assertEqual(h.screen_state()["screensaver_running"], 0)

    def test_without_protection_a_clear_movement_ends_it(self):
        delete_use_password()
        saver = self.start_saver()
        h.stays(saver.running, "the saver running with no input", 2.0)
        h.mouse_by(10, 10)
        self.assertEqual(saver.wait(), 0)
        state = h.screen_state()
        self.assertEqual(state["screensaver_running"], 0)
        self.assertIs(state["cursor_showing"], True)


if __name__ == "__main__":
    unittest.main()
