"""The portable zip: exactly the two builds, each in the folder of its
machine, the short README, the licence and the administrative templates, both with Windows line ends. The
setup file asks for administrator rights in its manifest, and the build's
texts reach an installer's version block exactly as written, whatever
characters of their code page they hold."""
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
import zipfile

import release as r


class ZipTest(unittest.TestCase):
    def test_holds_each_build_in_its_folder_and_the_two_texts(self):
        with zipfile.ZipFile(r.ZIP) as z:
            templates = [f"PolicyDefinitions/{r.ADMX.name}", f"PolicyDefinitions/en-US/{r.ADML.name}"]
            self.assertEqual(sorted(z.namelist()), sorted(["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
                                                           "x64/Tessellon.scr", "x86/Tessellon.scr", *templates]))
            self.assertEqual([z.read(t) for t in templates], [r.ADMX.read_bytes(), r.ADML.read_bytes()],
                             "the zip's templates are not those in dist/")
            self.assertEqual(r.machine(z.read("x64/Tessellon.scr")), r.AMD64)
            self.assertEqual(r.machine(z.read("x86/Tessellon.scr")), r.I386)
            licence = z.read("LICENSE.txt").decode()
            readme = z.read("README.txt").decode()
            notices = z.read("THIRD-PARTY-NOTICES.txt").decode()
        self.assertEqual(licence.replace("\r\n", "\n"), (r.HERE.parents[1] / "LICENSE").read_text())
        for text in (licence, readme, notices):
            self.assertNotIn("\n", text.replace("\r\n", ""), "a line without a Windows line end")
        for needed in ("x64\\Tessellon.scr", "x86\\Tessellon.scr", "Install", "Remove", r.VERSION):
            self.assertIn(needed, readme)


class SetupFileTest(unittest.TestCase):
    def test_asks_for_administrator_rights(self):
        manifest = re.search(rb"<assembly .*?</assembly>", r.SETUP.read_bytes(), re.S)
        self.assertIsNotNone(manifest, "no manifest")
        self.assertRegex(manifest.group(0), rb'<requestedExecutionLevel level="requireAdministrator"')


class InstallerTextsTest(unittest.TestCase):
    SCRIPT = Path(r.HERE.parents[1] / "tools" / "product_texts.py")
    TEXTS = {"PRODUCT_NAME": "Tessellon", "COMPANY_NAME": 'The "$INSTDIR" & 100% Co',
             "LEGAL_COPYRIGHT": "© 2026 Müller; 5 €", "CREDIT_LINE": "by $$", "LINK_TEXT": "$r$n",
             "LINK_URL": "https://example.org/?a=$b"}

    def texts(self, folder, **changes):
        return subprocess.run([sys.executable, str(self.SCRIPT), str(folder / "t.h"), f"--nsis={folder / 't.nsh'}",
                               *(f"{k}={v}" for k, v in {**self.TEXTS, **changes}.items())],
                              capture_output=True, text=True, timeout=60)

    def test_texts_reach_the_version_block_as_written(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            self.assertEqual(self.texts(folder).returncode, 0)
            keys = "\n".join(f'VIAddVersionKey /LANG=1033 "{k}" "${{TESSELLON_VI_{k}}}"' for k in self.TEXTS)
            (folder / "t.nsi").write_text(f'Unicode true\n!include "t.nsh"\nOutFile "t.exe"\n'
                                          f"VIProductVersion 1.0.0.0\n{keys}\nSection\nSectionEnd\n")
            made = subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", "t.nsi"], cwd=folder,
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            _, strings = r.version_block((folder / "t.exe").read_bytes())
        self.assertEqual({k: strings.get(k) for k in self.TEXTS}, self.TEXTS)

    def test_a_text_the_version_block_cannot_hold_is_refused_before_anything_is_written(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            refused = self.texts(folder, COMPANY_NAME="A$\\rB")
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("TESSELLON_COMPANY_NAME", refused.stderr)
            self.assertEqual(list(folder.iterdir()), [])

if __name__ == "__main__":
    unittest.main()
