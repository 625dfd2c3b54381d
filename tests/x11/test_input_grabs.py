"""A saver full screen on its own holds the keyboard and the pointer: the
ending key, held, reaches no other client, however long it repeats, and a
release that never comes ends the wait after about 10 s; grabs that another
client holds make it exit 1 with one line and cover nothing, grabs let go
within its second of tries are taken; a second copy exits at once with 0
while the first goes on (a window given to it is no copy), and of two
started at once one covers the screen; a plain -window
takes the input focus when it is mapped."""
import subprocess
import time
import unittest

import xharness as x

PEER_RECT = (824, 668, 200, 100)  # the other client's window, at the bottom right


def counts(peer):
    """(presses, releases) that the peer's focused window has received."""
    peer.process.stdin.write("\n")
    peer.process.stdin.flush()
    presses, releases = peer.process.stdout.readline().split()
    return int(presses), int(releases)


def never_covered(module):
    """Waits for the module's end; fails if its window is seen meanwhile."""
    while module.running():
        if x.visible_window("Tessellon"):
            return False
        time.sleep(0.05)
    return x.visible_window("Tessellon") is None


class InputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = x.Xvfb("1024x768x24").use()
        cls.desktop_window = x.Host(0, 0, 1024, 768)
        x.desktop_shown()

    def setUp(self):
        # The client that had the focus before the saver came.
        self.peer = x.Peer("keys", *PEER_RECT)
        self.addCleanup(self.peer.stop)
        x.mouse_to(PEER_RECT[0] + 10, PEER_RECT[1] + 10)

    def start(self, *args):
        module = x.Module(*args)
        self.addCleanup(module.stop)
        x.wait_for(lambda: x.visible_window("Tessellon"), "the module's window")
        return module

    def test_a_held_ending_key_reaches_no_other_client(self):
        module = self.start("-fullscreen")
        subprocess.run(["xdotool", "keydown", "f"], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["xdotool", "keyup", "f"], timeout=30)
        x.wait_for(lambda: x.visible_window("Tessellon") is None, "the window gone at the key press")
        x.stays(module.running, "the module holding the keyboard while the key repeats", 2.0)
        subprocess.run(["xdotool", "keyup", "f"], check=True, timeout=30)
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(module.stderr(), "")
        self.assertEqual(counts(self.peer), (0, 0), "the held key's repeats or release reached the other client")
        x.key("g")  # the other client has its keys again
        x.wait_for(lambda: counts(self.peer) == (1, 1), "a later key at the other client")

    def test_a_release_that_never_comes_ends_the_wait(self):
        module = self.start("-fullscreen")
        # Shift does not repeat: no key event comes after the press.
        subprocess.run(["xdotool", "keydown", "shift"], check=True, timeout=30)
        self.addCleanup(subprocess.run, ["xdotool", "keyup", "shift"], timeout=30)
        x.stays(module.running, "the module waiting for the release", 3.0)
        self.assertEqual(module.wait(x.QUICK_EXIT + 10), 0)
        subprocess.run(["xdotool", "keyup", "shift"], check=True, timeout=30)

    def test_a_window_of_its_own_takes_the_focus(self):
        module = self.start("-window")  # the pointer is over the other client
        x.wait_for(lambda: subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True,
                                          timeout=30).stdout.strip() == str(x.visible_window("Tessellon")),
                   "the focus on the module's window")
        x.key("a")
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(counts(self.peer)[0], 0, "the key went to the other client")

    def test_grabs_held_by_another_client_leave_the_screen_uncovered(self):
        holder = x.Peer("grab-input")
        self.addCleanup(holder.stop)
        module = x.Module("-fullscreen")
        self.addCleanup(module.stop)
        self.assertTrue(never_covered(module), "the module covered the screen without the grabs")
        self.assertEqual(module.wait(x.QUICK_EXIT), 1)
        self.assertEqual(module.stderr(),
                         "tessellon: cannot take the keyboard: another client holds the keyboard grab "
                         "(AlreadyGrabbed)\n")

    def test_grabs_let_go_within_the_tries_are_taken(self):
        holder = x.Peer("grab-input", 300)  # let go 300 ms after the module's window is made
        self.addCleanup(holder.stop)
        module = self.start("-fullscreen")
        self.assertEqual(holder.process.stdout.readline().strip(), "released")
        x.key("a")
        self.assertEqual(module.wait(x.QUICK_EXIT), 0)
        self.assertEqual(counts(self.peer), (0, 0))

    def test_a_second_copy_ends_at_once_and_the_first_goes_on(self):
        first = self.start("-fullscreen")
        window = x.visible_window("Tessellon")
        self.assertEqual(x.run("-fullscreen"), (0, "", ""))
        # A window given to it is not a second saver.
        given = x.Module("-window-id", self.desktop_window.window, env={"TESSELLON_GETIMAGE": ""})
        self.addCleanup(given.stop)
        x.stays(given.running, "a module in a given window", 1.0)
        given.terminate()
        self.assertTrue(first.running())
        self.assertEqual(x.visible_window("Tessellon"), window)
        x.key("a")
        self.assertEqual(first.wait(x.QUICK_EXIT), 0)
        self.assertEqual(counts(self.peer), (0, 0))

    def test_of_two_copies_started_at_once_one_covers_the_screen(self):
        copies = [x.Module("-fullscreen") for _ in range(2)]
        for copy in copies:
            self.addCleanup(copy.stop)
        ended = x.wait_for(lambda: [c for c in copies if not c.running()] or None, "one copy's end")
        self.assertEqual(len(ended), 1, "both copies ended")
        self.assertEqual(ended[0].wait(x.QUICK_EXIT), 0)
        x.wait_for(lambda: x.visible_window("Tessellon"), "the other copy's window")
        x.key("a")
        for copy in copies:
            self.assertEqual(copy.wait(x.QUICK_EXIT), 0)


if __name__ == "__main__":
    unittest.main()
