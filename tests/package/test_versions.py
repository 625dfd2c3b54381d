"""One version everywhere: the project's is what the files are named by, what
the module from the package prints for --version, the package's version, and
the version blocks of the installer and of both builds in the zip."""
import subprocess
import unittest
import zipfile

import release as r
import test_deb


class VersionsTest(unittest.TestCase):
    def test_all_show_the_projects_version(self):
        numbers = tuple(int(n) for n in r.VERSION.split("."))
        self.assertTrue(r.SETUP.is_file() and r.ZIP.is_file(), f"no {r.SETUP.name} or {r.ZIP.name} in {r.DIST}")

        folder = test_deb.unpacked(self)
        shown = subprocess.run([str(folder / test_deb.MODULE), "--version"], capture_output=True, text=True,
                               timeout=30, env={})
        self.assertEqual((shown.returncode, shown.stdout, shown.stderr), (0, f"{r.PRODUCT} {r.VERSION}\n", ""))
        version = subprocess.run(["dpkg-deb", "-f", str(r.deb()), "Version"], capture_output=True, text=True,
                                 check=True, timeout=30).stdout.strip()
        self.assertEqual(version.rsplit("-", 1)[0], r.VERSION)

        fixed, strings = r.version_block(r.SETUP.read_bytes())
        self.assertEqual((fixed, strings["ProductName"], strings["CompanyName"], strings["FileVersion"],
                          strings["ProductVersion"]), (numbers, r.PRODUCT, r.COMPANY, r.VERSION, r.VERSION))
        with zipfile.ZipFile(r.ZIP) as z:
            for name in ("x64/Tessellon.scr", "x86/Tessellon.scr"):
                with self.subTest(name):
                    fixed, strings = r.version_block(z.read(name))
                    self.assertEqual((fixed, strings["FileVersion"]), (numbers, r.VERSION))


if __name__ == "__main__":
    unittest.main()
