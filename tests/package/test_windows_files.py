"""The portable zip: exactly the two builds, each in the folder of its
machine, the short README and the licence, both with Windows line ends. The
setup file asks for administrator rights in its manifest."""
import re
import unittest
import zipfile

import release as r


class ZipTest(unittest.TestCase):
    def test_holds_each_build_in_its_folder_and_the_two_texts(self):
        with zipfile.ZipFile(r.ZIP) as z:
            self.assertEqual(sorted(z.namelist()),
                             ["LICENSE.txt", "README.txt", "x64/Tessellon.scr", "x86/Tessellon.scr"])
            self.assertEqual(r.machine(z.read("x64/Tessellon.scr")), r.AMD64)
            self.assertEqual(r.machine(z.read("x86/Tessellon.scr")), r.I386)
            licence = z.read("LICENSE.txt").decode()
            readme = z.read("README.txt").decode()
        self.assertEqual(licence.replace("\r\n", "\n"), (r.HERE.parents[1] / "LICENSE").read_text())
        for text in (licence, readme):
            self.assertNotIn("\n", text.replace("\r\n", ""), "a line without a Windows line end")
        for needed in ("x64\\Tessellon.scr", "x86\\Tessellon.scr", "Install", "Remove", r.VERSION):
            self.assertIn(needed, readme)


class SetupFileTest(unittest.TestCase):
    def test_asks_for_administrator_rights(self):
        manifest = re.search(rb"<assembly .*?</assembly>", r.SETUP.read_bytes(), re.S)
        self.assertIsNotNone(manifest, "no manifest")
        self.assertRegex(manifest.group(0), rb'<requestedExecutionLevel level="requireAdministrator"')


if __name__ == "__main__":
    unittest.main()
