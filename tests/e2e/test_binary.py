"""Tessellon.scr is a Windows GUI program that needs nothing but the system's
own DLLs, so it can be copied alone onto Windows: the 32-bit build an i386 PE32
image, the 64-bit build an x86-64 PE32+ image (the prefix's architecture says
which build this is)."""
import os
import re
import subprocess
import unittest

import harness

WIDE = os.environ.get("WINEARCH") == "win64"
OBJDUMP = os.environ.get("OBJDUMP", "x86_64-w64-mingw32-objdump" if WIDE else "i686-w64-mingw32-objdump")


class BinaryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = subprocess.run([OBJDUMP, "-p", str(harness.SAVER)], check=True, capture_output=True,
                                     text=True, timeout=60).stdout

    def test_is_a_gui_executable_of_the_build_architecture(self):
        if WIDE:
            image = [(r"file format pei-x86-64", "an x86-64 PE image"), (r"Magic\s+020b\s+\(PE32\+\)", "PE32+")]
        else:
            image = [(r"file format pei-i386", "an i386 PE image"), (r"Magic\s+010b\s+\(PE32\)", "PE32, not PE32+")]
        for pattern, what in image + [(r"Subsystem\s+00000002\s+\(Windows GUI\)", "a GUI program")]:
            self.assertTrue(re.search(pattern, self.headers), f"not {what}")
        characteristics = int(re.search(r"^Characteristics\s+0x([0-9a-f]+)", self.headers, re.M).group(1), 16)
        self.assertTrue(characteristics & 0x0002, "not marked executable")
        self.assertFalse(characteristics & 0x2000, "marked as a DLL")

    def test_imports_only_system_dlls(self):
        imported = re.findall(r"DLL Name: (\S+)", self.headers)
        self.assertTrue(imported)
        # A system DLL is one the system directory has (the 64-bit one in a
        # 64-bit prefix); the compiler's run-time DLLs (libgcc, libstdc++,
        # libwinpthread) are not among them.
        system = {p.lower() for p in os.listdir(os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows",
                                                             "system32"))}
        for dll in imported:
            self.assertFalse(dll.lower().startswith("lib"), f"imports the run-time DLL {dll}")
            self.assertIn(dll.lower(), system, f"imports {dll}, which is no system DLL")


if __name__ == "__main__":
    unittest.main()
