"""The winget manifest in dist/winget describes the setup file beside it: its
three files (version, installer, default locale) name one package and
version; the installer's hash is the setup's SHA-256, its address the
download folder's and the setup's name, its product code and Apps & Features
entry what the setup writes (its Uninstall key, name, publisher, version),
nullsoft with machine scope and silent switches; the release notes are this
version's. SHA256SUMS covers every file in dist/, those in winget/ too."""
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import yaml

import release as r

DOWNLOAD_URL = os.environ.get("TESSELLON_DOWNLOAD_URL", "https://tessellon.example.org/download")
SCRIPT = r.HERE.parents[1] / "packaging" / "winget.py"


def load(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)


class WingetManifestTest(unittest.TestCase):
    def test_fields_describe_the_setup_file(self):
        names = sorted(p.name for p in r.WINGET.iterdir())
        self.assertEqual(len(names), 3, names)
        version = next(load(r.WINGET / n) for n in names if n.count(".") == 2)
        package = version["PackageIdentifier"]
        self.assertEqual(names, sorted(f"{package}{s}.yaml" for s in
                                       ("", ".installer", f".locale.{version['DefaultLocale']}")))
        installer = load(r.WINGET / f"{package}.installer.yaml")
        locale = load(r.WINGET / f"{package}.locale.{version['DefaultLocale']}.yaml")

        _, strings = r.version_block(r.SETUP.read_bytes())
        for manifest, kind in ((version, "version"), (installer, "installer"), (locale, "defaultLocale")):
            with self.subTest(kind):
                self.assertEqual((manifest["PackageIdentifier"], manifest["PackageVersion"], manifest["ManifestType"]),
                                 (package, strings["ProductVersion"], kind))
                self.assertEqual(manifest["ManifestVersion"], version["ManifestVersion"])
        self.assertEqual(version["PackageVersion"], r.VERSION)

        self.assertEqual((installer["InstallerType"], installer["Scope"]), ("nullsoft", "machine"))
        self.assertIn(b"NullsoftInst", r.SETUP.read_bytes(), "the setup is not a nullsoft installer")
        self.assertEqual(installer["InstallerSwitches"], {"Silent": "/S", "SilentWithProgress": "/S"})
        self.assertIn("silent", installer["InstallModes"])
        # The setup's Uninstall key is named by the product; its entry shows these.
        self.assertEqual(installer["ProductCode"], r.PRODUCT)
        self.assertEqual(installer["AppsAndFeaturesEntries"],
                         [{"DisplayName": r.PRODUCT, "Publisher": strings["CompanyName"],
                           "DisplayVersion": r.VERSION, "ProductCode": r.PRODUCT}])
        digest = hashlib.sha256(r.SETUP.read_bytes()).hexdigest().upper()
        self.assertEqual(sorted(i["Architecture"] for i in installer["Installers"]), ["x64", "x86"])
        for entry in installer["Installers"]:
            self.assertEqual(entry["InstallerSha256"], digest)
            self.assertEqual(entry["InstallerUrl"], f"{DOWNLOAD_URL.rstrip('/')}/{r.SETUP.name}")

        self.assertEqual((locale["PackageLocale"], locale["PackageName"], locale["Publisher"]),
                         (version["DefaultLocale"], r.PRODUCT, strings["CompanyName"]))
        self.assertEqual(locale["Copyright"], strings["LegalCopyright"])
        self.assertTrue(locale["ReleaseNotes"].strip())
        self.assertIn(locale["ReleaseNotes"].splitlines()[0],
                      (r.HERE.parents[1] / "packaging" / "RELEASE-NOTES.txt").read_text())

    def test_a_version_without_release_notes_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            (folder / "notes.txt").write_text("Notes\n\n0.9\n  - older\n")
            (folder / "setup.exe").write_bytes(b"MZ")
            made = subprocess.run([sys.executable, str(SCRIPT), "--out", str(folder / "out"),
                                   "--setup", str(folder / "setup.exe"), "--version", "1.0", "--product", "P",
                                   "--publisher", "Q", "--url", "https://example.invalid", "--home", "h",
                                   "--copyright", "c", "--notes", str(folder / "notes.txt")],
                                  capture_output=True, text=True, timeout=60)
            self.assertNotEqual(made.returncode, 0)
            self.assertIn("no notes for 1.0", made.stderr)
            self.assertFalse((folder / "out").exists())


class ChecksumsTest(unittest.TestCase):
    def test_cover_every_file_in_dist(self):
        listed = {}
        for line in (r.DIST / "SHA256SUMS").read_text().splitlines():
            digest, name = line.split("  ", 1)
            listed[name] = digest
        files = {p.relative_to(r.DIST).as_posix() for p in r.DIST.rglob("*") if p.is_file()} - {"SHA256SUMS"}
        self.assertEqual(set(listed), files)
        for name, digest in listed.items():
            self.assertEqual(hashlib.sha256((r.DIST / name).read_bytes()).hexdigest(), digest, name)


if __name__ == "__main__":
    unittest.main()
