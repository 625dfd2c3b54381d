"""The tests' filter follows objects by id across reuse: once the compositor
has sent delete_id, the client may make an object of another kind under the
same id, and the filter must read the new object's messages as that kind
(before, a freed pool's id used again for a surface broke it with a
struct.error after minutes of running)."""
import shutil
import struct
import unittest

import wharness as w


def bind(name, interface, version, new_id):
    text = interface.encode() + b"\0"
    return struct.pack("<II", name, len(text)) + text.ljust((len(text) + 3) // 4 * 4, b"\0") + struct.pack(
        "<II", version, new_id)


class FilterTest(unittest.TestCase):
    def test_an_id_freed_and_made_again_as_another_kind(self):
        sway = type("NoCompositor", (), {"runtime": w._private_dir(), "env": {}})()
        self.addCleanup(shutil.rmtree, sway.runtime, True)
        frames = w.Filter(sway, hold_frames=True)
        self.addCleanup(frames.stop)
        client, server = frames._from_client, frames._from_server
        client(1, 1, struct.pack("<I", 2))                         # wl_display.get_registry -> 2
        client(2, 0, bind(1, "wl_shm", 1, 3))                      # wl_shm as 3
        client(2, 0, bind(2, "wl_compositor", 4, 4))               # wl_compositor as 4
        client(3, 0, struct.pack("<Ii", 5, 4096))                  # wl_shm.create_pool -> 5
        client(5, 1, b"")                                          # wl_shm_pool.destroy
        self.assertIs(server(1, 1, struct.pack("<I", 5)), True)    # delete_id(5)
        client(4, 0, struct.pack("<I", 5))                         # wl_compositor.create_surface -> 5
        self.assertIs(client(5, 3, struct.pack("<I", 6)), True)    # wl_surface.frame -> 6
        self.assertEqual(server(6, 0, struct.pack("<I", 0)), frames.HOLD, "the frame callback's done not held")
        self.assertEqual(server(1, 1, struct.pack("<I", 6)), frames.HOLD, "its delete_id not held with it")
        self.assertIs(client(5, 0, b""), True)                     # wl_surface.destroy: no pool request
        self.assertIs(server(1, 1, struct.pack("<I", 5)), True)
        client(3, 0, struct.pack("<Ii", 5, 4096))                  # a pool again under 5
        client(5, 0, struct.pack("<IiiiiI", 7, 0, 1, 1, 4, 0))     # wl_shm_pool.create_buffer -> 7
        self.assertEqual(frames.kinds[7], "wl_buffer")


if __name__ == "__main__":
    unittest.main()
