"""The Debian package: exactly the module, its settings file, its manual page
(and the Wayland program with its application entry and the renderer, each
with its page, when the build has them), the copyright
file and the changelog; its dependencies; no lintian error and no warning
but the listed ones; manual pages that render without a warning; and,
unpacked into a throwaway folder, a module that the real XScreenSaver daemon
runs, named there by its absolute path."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path, PurePosixPath

import release as r
import test_daemon

WAYLAND = os.environ.get("TESSELLON_WAYLAND") == "ON"
RENDER = os.environ.get("TESSELLON_RENDER") == "ON"
MODULE = "usr/libexec/xscreensaver/tessellon"
# Lintian warnings that stay, and why:
ALLOWED_WARNINGS = {
    # The package is not uploaded to Debian, so no bug report announces it.
    "initial-upload-closes-no-bugs",
}


def files():
    listed = {MODULE, "usr/share/xscreensaver/config/tessellon.xml", "usr/share/man/man6/tessellon.6x.gz",
              "usr/bin/tessellon", "usr/bin/tessellon-xscreensaver",
              "usr/share/man/man1/tessellon-xscreensaver.1.gz", "usr/share/doc/tessellon/README.Debian",
              "usr/share/doc/tessellon/copyright", "usr/share/doc/tessellon/changelog.Debian.gz"}
    if WAYLAND:
        listed |= {"usr/bin/tessellon-wayland", "usr/share/man/man6/tessellon-wayland.6.gz",
                   "usr/share/applications/tessellon-wayland.desktop"}
    if RENDER:
        listed |= {"usr/bin/tessellon-render", "usr/share/man/man1/tessellon-render.1.gz"}
    return listed


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=300, stdin=subprocess.DEVNULL)


def unpacked(test):
    folder = Path(tempfile.mkdtemp(prefix="tessellon-deb-"))
    test.addCleanup(shutil.rmtree, folder, True)
    subprocess.run(["dpkg-deb", "-x", str(r.deb()), str(folder)], check=True, timeout=60)
    return folder


class PackageTest(unittest.TestCase):
    def test_lists_exactly_its_files_and_their_folders(self):
        listing = run("dpkg-deb", "-c", str(r.deb()))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        # A link is listed as "PATH -> TARGET".
        entries = [line.split(" -> ")[0].split()[-1] for line in listing.stdout.splitlines()]
        paths = {e.removeprefix("./").rstrip("/") for e in entries} - {""}
        kinds = {e.removeprefix("./").rstrip("/"): e.endswith("/") for e in entries}
        self.assertEqual({p for p in paths if not kinds[p]}, files())
        folders = {str(parent) for f in files() for parent in PurePosixPath(f).parents} - {"."}
        self.assertEqual({p for p in paths if kinds[p]}, folders, "folders that hold none of the files")

    def test_fields(self):
        fields = run("dpkg-deb", "-f", str(r.deb()), "Package", "Version", "Depends", "Recommends").stdout
        values = dict(line.split(": ", 1) for line in fields.splitlines())
        self.assertEqual(values["Package"], "tessellon")
        self.assertEqual(values["Version"].rsplit("-", 1)[0], r.VERSION)
        self.assertEqual(values["Recommends"], "xscreensaver")
        depends = {d.split()[0] for d in values["Depends"].split(", ")}
        self.assertTrue({"libc6", "libx11-6", "libxext6", "libxrandr2"} <= depends, values["Depends"])
        if RENDER:
            self.assertTrue({"libpng16-16", "libwebpmux3"} <= depends, values["Depends"])
            self.assertTrue(any(d.startswith("libwebp") and d[7:].isdigit() for d in depends), values["Depends"])

    def test_lintian(self):
        result = run("lintian", "--no-tag-display-limit", str(r.deb()))
        tags = re.findall(r"^([EW]): \S+: (\S+)", result.stdout, re.M)
        self.assertEqual([t for kind, t in tags if kind == "E"], [], result.stdout)
        self.assertEqual({t for kind, t in tags if kind == "W"} - ALLOWED_WARNINGS, set(), result.stdout)

    def test_manual_pages_render_without_warnings(self):
        root = unpacked(self)
        pages = sorted((root / "usr/share/man/man6").iterdir()) + sorted((root / "usr/share/man/man1").iterdir())
        self.assertEqual(len(pages), (3 if WAYLAND else 2) + RENDER)
        env = {**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8", "MAN_KEEP_FORMATTING": ""}
        for page in pages:
            with self.subTest(page=page.name):
                shown = subprocess.run(["man", "--warnings=w", "-E", "UTF-8", "-l", str(page)], capture_output=True,
                                       text=True, env=env, timeout=60, stdin=subprocess.DEVNULL)
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                self.assertIn("NAME", shown.stdout)
                self.assertIn(r.VERSION, shown.stdout)

    @unittest.skipUnless(WAYLAND, "the build has no Wayland program")
    def test_application_entry_names_the_installed_program_for_kwin(self):
        entry = unpacked(self) / "usr/share/applications/tessellon-wayland.desktop"
        lines = entry.read_text().splitlines()
        for line in ("Exec=/usr/bin/tessellon-wayland", "NoDisplay=true",
                     "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"):
            self.assertIn(line, lines)
        valid = run("desktop-file-validate", str(entry))
        self.assertEqual((valid.returncode, valid.stdout + valid.stderr), (0, ""))


    def test_the_module_is_on_path_under_its_name(self):
        root = unpacked(self)
        link = root / "usr/bin/tessellon"
        self.assertTrue(link.is_symlink())
        self.assertEqual(link.resolve(), (root / MODULE).resolve())
        shown = run(str(link), "--version")
        self.assertEqual((shown.returncode, shown.stdout.strip()), (0, f"Tessellon {r.VERSION}"))


class UnpackedModuleUnderTheDaemonTest(test_daemon.DaemonTest):
    @classmethod
    def install_module(cls, folder):
        subprocess.run(["dpkg-deb", "-x", str(r.deb()), str(folder)], check=True, timeout=60)
        module = folder / MODULE
        return module, str(module)


if __name__ == "__main__":
    unittest.main()
