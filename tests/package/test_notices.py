"""The third-party notices name exactly what the linker put into the two
Windows builds: every archive or object of the compiler's installation from
which the link maps (Tessellon.map beside each build's Tessellon.scr) took
code has its library's entry, each entry lists exactly those files, and no
entry is there for a library that is not linked. The zip and the setup ship
the same notices."""
import re
import unittest
import zipfile
from pathlib import Path

import release as r

# Each file of the compiler's installation that a build may take code from,
# and the notice's library it belongs to. A file missing here fails the test:
# add its library's notice (with its licence text) and the file here.
LIBRARY = {
    "libstdc++.a": "libstdc++",
    "libgcc.a": "libgcc", "libgcc_eh.a": "libgcc", "crtbegin.o": "libgcc", "crtend.o": "libgcc",
    "libpthread.a": "winpthreads", "libwinpthread.a": "winpthreads",
    "crt2.o": "MinGW-w64", "libmingw32.a": "MinGW-w64", "libmingwex.a": "MinGW-w64", "libmsvcrt.a": "MinGW-w64",
    "libmoldname.a": "MinGW-w64",
    # Import libraries: the system DLLs' entry stubs, from MinGW-w64 too.
    **{f"lib{dll}.a": "MinGW-w64" for dll in ("kernel32", "user32", "gdi32", "advapi32", "shell32", "comdlg32",
                                               "ole32", "oleaut32", "uuid", "winspool")},
}


def linked(map_text, build_dir):
    """The files outside the build tree that a link map took code from: archives with a member
    included, and objects loaded whole."""
    found = set()
    for line in map_text.splitlines():
        member = re.match(r"^(\S+\.a)\([^)]*\)", line)
        loaded = re.match(r"^LOAD (\S+\.o)$", line)
        path = (member or loaded or [None, None])[1]
        if path and Path(path).is_absolute() and not Path(path).resolve().is_relative_to(build_dir.resolve()):
            found.add(Path(path).name)
    return found


def notices(text):
    """{library: [files]} of the notices' entries ("Library:" then "Linked from:")."""
    entries = re.findall(r"^Library: (\S+).*\nLinked from: (.*)$", text, re.M)
    return {name: sorted(files.split(", ")) for name, files in entries}


class NoticesTest(unittest.TestCase):
    def test_name_exactly_the_libraries_of_the_link_maps(self):
        expected = {}
        for arch, build in r.BUILDS.items():
            link_map = build / "Tessellon.map"
            self.assertTrue(link_map.is_file(), f"no link map {link_map}: build the {arch} program")
            files = linked(link_map.read_text(), build)
            self.assertIn("libstdc++.a", files, f"{link_map} does not look like a link map")
            unknown = sorted(files - LIBRARY.keys())
            self.assertEqual(unknown, [], f"the {arch} build links files that no notice covers")
            for name in files:
                expected.setdefault(LIBRARY[name], set()).add(name)
        self.assertEqual(notices(r.NOTICES.read_text()), {k: sorted(v) for k, v in expected.items()})

    def test_every_entry_carries_a_licence_and_the_zip_ships_the_notices(self):
        text = r.NOTICES.read_text()
        blocks = re.split(r"^={72}\n(?=Library: )", text, flags=re.M)[1:]
        self.assertEqual(len(blocks), len(notices(text)))
        for block in blocks:
            with self.subTest(block.splitlines()[0]):
                self.assertRegex(block, r"Copyright (\(C\)|\(c\)) \d{4}|Copyright \(C\) Free Software Foundation")
                self.assertRegex(block, r"Permission|General Public License")
        for licence in ("GCC RUNTIME LIBRARY EXCEPTION", "GNU GENERAL PUBLIC LICENSE\n                       Version 3"):
            self.assertIn(licence, text)
        with zipfile.ZipFile(r.ZIP) as z:
            self.assertEqual(z.read("THIRD-PARTY-NOTICES.txt").decode().replace("\r\n", "\n"), text)


if __name__ == "__main__":
    unittest.main()
