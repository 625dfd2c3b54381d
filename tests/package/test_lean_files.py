"""The shipped files are stripped and their debug information ships apart:
each build in the zip has no DWARF section and names its debug file in the
debug zip by a .gnu_debuglink whose CRC is that file's; the debug file turns
an address of the shipped file back into a source line. The Debian package's
programs have their debug files, by build ID, in the -dbgsym package.

That the stripped files still run /s and end on a key is the installer
test's part: it installs them and runs the installed one."""
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile
import zlib
from pathlib import Path

import release as r
import test_deb

# Each build's tool prefix and the symbol of its entry function.
BUILDS = {"x86": ("i686-w64-mingw32", "_WinMain@16"), "x64": ("x86_64-w64-mingw32", "WinMain")}


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)


class WindowsDebugFilesTest(unittest.TestCase):
    def test_each_shipped_build_is_stripped_and_its_debug_file_matches(self):
        folder = Path(tempfile.mkdtemp(prefix="tessellon-debug-"))
        self.addCleanup(shutil.rmtree, folder, True)
        with zipfile.ZipFile(r.ZIP) as shipped, zipfile.ZipFile(r.DEBUG_ZIP) as debug:
            self.assertEqual(sorted(debug.namelist()), [f"{a}/Tessellon.scr.debug" for a in sorted(BUILDS)])
            for arch, (tools, entry) in BUILDS.items():
                with self.subTest(arch):
                    image = shipped.read(f"{arch}/Tessellon.scr")
                    debug_image = debug.read(f"{arch}/Tessellon.scr.debug")
                    found = r.sections(image)
                    self.assertEqual([n for n in found if n.startswith(".debug")], [], "debug sections shipped")
                    link = found.get(".gnu_debuglink")
                    self.assertIsNotNone(link, "no .gnu_debuglink")
                    name = link.partition(b"\0")[0]
                    crc = struct.unpack_from("<I", link, (len(name) + 1 + 3) & ~3)[0]
                    self.assertEqual(name.decode(), "Tessellon.scr.debug")
                    # The link's checksum is the CRC-32 that zlib computes.
                    self.assertEqual(crc, zlib.crc32(debug_image), "the debug file is not the one the link names")
                    self.assertTrue({".debug_info", ".debug_line"} <= set(r.sections(debug_image)))

                    # An address in the shipped file is read back as a line of the program's own source.
                    path = folder / f"{arch}.debug"
                    path.write_bytes(debug_image)
                    symbols = run(f"{tools}-nm", str(path))
                    address = re.search(rf"^([0-9a-f]+) T {re.escape(entry)}$", symbols.stdout, re.M)
                    self.assertIsNotNone(address, f"no {entry} in the debug file's symbols")
                    line = run(f"{tools}-addr2line", "-e", str(path), "0x" + address.group(1))
                    self.assertRegex(line.stdout.strip(), r"[/\\]src[/\\]windows[/\\]Tessellon\.cpp:\d+$")


class DebianDebugPackageTest(unittest.TestCase):
    def test_holds_the_debug_file_of_every_program_by_its_build_id(self):
        dbgsym = r.DIST / r.deb().name.replace("tessellon_", "tessellon-dbgsym_", 1)
        self.assertTrue(dbgsym.is_file(), f"no {dbgsym.name} in {r.DIST}")
        listing = run("dpkg-deb", "-c", str(dbgsym))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        shipped = {line.split()[-1].removeprefix("./") for line in listing.stdout.splitlines()}
        root = test_deb.unpacked(self)
        programs = sorted(f for f in test_deb.files() if not (root / f).is_symlink() and (root / f).is_file()
                          and (root / f).read_bytes()[:4] == b"\x7fELF")
        self.assertIn(test_deb.MODULE, programs)
        for program in programs:
            with self.subTest(program):
                notes = run("readelf", "-n", str(root / program)).stdout
                build_id = re.search(r"Build ID: ([0-9a-f]+)", notes)
                self.assertIsNotNone(build_id, f"{program} has no build ID")
                debug_file = f"usr/lib/debug/.build-id/{build_id[1][:2]}/{build_id[1][2:]}.debug"
                self.assertIn(debug_file, shipped)
                self.assertEqual([n for n in run("readelf", "-S", "-W", str(root / program)).stdout.split()
                                  if n.startswith(".debug_")], [], f"{program} is not stripped")


if __name__ == "__main__":
    unittest.main()
