"""The Windows Installer package of the prefix's kind under Wine, in a fresh
prefix of the architecture that TESSELLON_WINEARCH names (win64: the x64
package; win32: the x86 one), as deployment systems run it (msiexec /qn).

One life of an installation: on 64-bit Windows the x86 package refuses; a
silent install puts the file into the real system32 with one Add/Remove
entry and writes nothing per user; MAKECURRENT=1 makes it the current screen
saver; a repair brings back a deleted file; a later version (one that
differs in the fourth field alone, then a newer one) replaces it in one step
and keeps the user's choice; the older one over it refuses and
changes nothing; the uninstall leaves nothing. Then the package and the setup
program each refuse while the other's install is there, and an uninstall
keeps a screen saver that the user chose since."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import uuid
from pathlib import Path

import release as r
import xharness as x
from test_installer import OTHER_SAVER, SAVER, WIDE, WORK, fresh_prefix, step

sys.path.insert(0, str(r.HERE.parents[1] / "packaging" / "windows"))
import make_msi  # noqa: E402  (the packages' codes, as the build derives them)

KIND = "x64" if WIDE else "x86"
PACKAGE = r.MSI[KIND]
ICON = Path(os.environ.get("TESSELLON_ICON", r.HERE.parents[1] / "build/win32/resources/Tessellon.ico"))
LINK = os.environ.get("TESSELLON_LINK_URL", "https://tessellon.example.org/")
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SETUP_ENTRY = UNINSTALL + "\\" + r.PRODUCT
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
# The x64 package's actions reach the real system32 only from a 64-bit msiexec.
MSIEXEC = ["/usr/lib/wine/wine64" if WIDE else "wine", "msiexec"]
# Exit statuses as Linux sees them: Wine hands a Windows one on in its low 8 bits.
REFUSED = 1603 & 0xFF              # a launch condition or the downgrade check stopped the install
MSI_INSTALLED_EXIT = 183           # the setup program, finding the package's install


def later_version(version, field):
    """The version with one field (0-3) counted up. Windows Installer compares
    three fields: a change in the fourth alone is not newer to it."""
    parts = [int(p) for p in version.split(".")]
    parts[field] += 1
    return ".".join(map(str, parts[:field + 1] + [0] * (len(parts) - field - 1)))


NEWER = later_version(r.VERSION, 2)
FOURTH = later_version(r.VERSION, 3)


def squished(code):
    """A GUID as the installer's registry keys spell it."""
    h = uuid.UUID(code).hex.upper()
    return h[7::-1] + h[11:7:-1] + h[15:11:-1] + "".join(h[i + 1] + h[i] for i in range(16, 32, 2))


class MsiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix, cls.build = fresh_prefix(cls)
        cls.work = Path(tempfile.mkdtemp(prefix="msi-", dir=WORK))
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        # Later versions, whose files differ from this one's by bytes past the image.
        cls.later = {version: cls.make_package(version) for version in (FOURTH, NEWER)}

    @classmethod
    def make_package(cls, version):
        build = cls.build + version.encode()
        (cls.work / f"{version}.scr").write_bytes(build)
        package = cls.work / f"{r.PRODUCT}-{version}-{KIND}.msi"
        made = x.LoggedProcess([sys.executable, make_msi.__file__, "--arch", KIND, "--version", version,
                                "--saver", cls.work / f"{version}.scr", "--icon", ICON,
                                "--actions", r.BUILDS[KIND] / "TessellonMsiActions.dll", "--product", r.PRODUCT,
                                "--company", r.COMPANY, "--help-link", LINK, "--out", package],
                               x.log_dir(), "make_msi", "make_msi.py").wait(120)
        assert made == 0, f"make_msi.py could not make the package of {version}"
        return package, build

    def msiexec(self, *args, msiexec=MSIEXEC):
        return self.prefix.run(*msiexec, *map(str, args), "/qn", timeout=x.TIMEOUT * 4)

    def check_refused(self, package, because, msiexec=MSIEXEC):
        """The package stops at its launch conditions, with the property that
        the condition names set (Wine's log has no message text)."""
        log = self.work / "refused.log"
        self.assertEqual(self.msiexec("/i", package, "/l*v", log, msiexec=msiexec), REFUSED)
        text = log.read_text(errors="replace")
        ended = re.search(r"LaunchConditions\. Return value (\d+)", text)
        self.assertTrue(ended and ended.group(1) != "1", "not refused by a launch condition")
        self.assertRegex(text, rf"Property\(S\): {because} = \S", f"refused, but {because} is not set")
        self.assertNotIn("InstallFiles", text)

    def entries(self):
        """{subkey: values} of the Add/Remove entries named after the product."""
        code, out = self.prefix.reg("query", UNINSTALL)
        self.assertEqual(code, 0)
        found = {}
        for key in (line.strip() for line in out.splitlines() if line.strip().upper().startswith("HKEY_")):
            values = self.prefix.values(key)
            if values and values.get("DisplayName") == r.PRODUCT:
                found[key.rpartition("\\")[2]] = values
        return found

    def desktop(self):
        return self.prefix.values(DESKTOP_KEY) or {}

    def check_installed(self, version, build):
        p = self.prefix
        self.assertEqual(p.host(SAVER).read_bytes(), build, "system32 does not hold the package's file")
        self.assertEqual(r.machine(build), r.AMD64 if WIDE else r.I386)
        if WIDE:
            self.assertFalse(p.host(r"C:\windows\syswow64" + "\\" + f"{r.PRODUCT}.scr").exists(),
                             "a copy in syswow64")
        code = make_msi.product_code(KIND, version)
        entries = self.entries()
        self.assertEqual(list(entries), [code], "not exactly one Add/Remove entry, the package's")
        entry = entries[code]
        expected = {"DisplayVersion": version, "Publisher": r.COMPANY, "HelpLink": LINK, "URLInfoAbout": LINK,
                    "NoModify": 1, "WindowsInstaller": 1}
        self.assertEqual({k: entry.get(k) for k in expected}, expected)
        self.assertNotIn("NoRepair", entry)
        # Add/Remove Programs shows an installed package's icon from its product registration.
        product = p.values(r"HKLM\Software\Classes\Installer\Products" + "\\" + squished(code))
        self.assertIsNotNone(product, "the product is not registered")
        self.assertEqual(p.host(product["ProductIcon"]).read_bytes(), ICON.read_bytes())
        self.assertIsNone(p.values(SETUP_ENTRY), "an entry in the setup program's name")

    def check_current(self, desktop):
        current = desktop.get("SCRNSAVE.EXE", "")
        folder, _, name = current.rpartition("\\")
        self.assertEqual(folder.lower(), r"c:\windows\system32")
        self.assertRegex(name, r"^[^.\\ ]{1,8}\.[Ss][Cc][Rr]$", "not the short path")
        named = self.prefix.start("/usr/lib/wine/wine64" if WIDE else "wine", "winepath", "-u", current)
        self.assertEqual(named.wait(), 0)
        self.assertEqual(Path(named.stdout().strip()).resolve(), self.prefix.host(SAVER).resolve(),
                         f"{current} does not name the installed file")
        self.assertEqual(desktop.get("ScreenSaveActive"), "1")

    def traces(self):
        """What of the product the prefix holds: files, and registry lines that
        name it or one of its codes (once the server has written the registry)."""
        p = self.prefix
        self.assertEqual(p.run("wineserver", "-w", timeout=x.TIMEOUT * 4), 0)
        codes = [make_msi.UPGRADE_CODES[KIND]] + [make_msi.product_code(KIND, v) for v in (r.VERSION, FOURTH, NEWER)]
        needles = [r.PRODUCT.lower()] + [c.strip("{}").lower() for c in codes] + [squished(c).lower() for c in codes]
        lines = set()
        for hive in ("system.reg", "user.reg", "userdef.reg"):
            for line in (p.path / hive).read_text(errors="replace").splitlines():
                if any(n in line.lower() for n in needles):
                    lines.add(f"{hive}: {re.sub(r'] [0-9]+$', ']', line)}")
        drive = p.path / "drive_c"
        files = {str(f.relative_to(drive)) for f in drive.rglob("*")
                 if f.is_file() and "temp" not in f.relative_to(drive).as_posix().lower()}
        return lines, files

    def test_a_package_from_start_to_end(self):
        p = self.prefix
        p.set_value(DESKTOP_KEY, "SCRNSAVE.EXE", "REG_SZ", OTHER_SAVER)
        p.set_value(DESKTOP_KEY, "ScreenSaveActive", "REG_SZ", "0")
        before = self.traces()
        desktop_before = self.desktop()

        if WIDE:
            with step("the x86 package refuses on 64-bit Windows and names the x64 one"):
                self.check_refused(r.MSI["x86"], "VersionNT64", msiexec=["wine", "msiexec"])
                conditions = subprocess.run(["msiinfo", "export", r.MSI["x86"], "LaunchCondition"],
                                            capture_output=True, text=True, check=True, timeout=60).stdout
                self.assertIn(r.MSI["x64"].name, conditions)
                self.assertEqual(self.entries(), {})
                self.assertFalse(p.host(SAVER).exists())

        with step("a silent install"):
            self.assertEqual(self.msiexec("/i", PACKAGE), 0)
            self.check_installed(r.VERSION, self.build)
            self.assertEqual(self.desktop(), desktop_before, "the user's desktop settings changed")
            self.assertIsNone(p.values(r"HKCU\Software" + "\\" + r.PRODUCT), "settings written for the user")

        with step("MAKECURRENT=1 makes it the current screen saver"):
            self.assertEqual(self.msiexec("/i", PACKAGE, "MAKECURRENT=1"), 0)
            self.check_installed(r.VERSION, self.build)
            self.check_current(self.desktop())

        with step("a repair brings back the deleted file"):
            p.host(SAVER).unlink()
            self.assertEqual(self.msiexec("/i", PACKAGE, "REINSTALL=ALL", "REINSTALLMODE=omus"), 0)
            self.check_installed(r.VERSION, self.build)

        for version in (FOURTH, NEWER):
            with step(f"version {version} replaces it in one step and keeps the user's choice"):
                package, build = self.later[version]
                self.assertEqual(self.msiexec("/i", package), 0)
                self.check_installed(version, build)
                self.check_current(self.desktop())

        with step("the older version over the newer refuses and changes nothing"):
            self.check_refused(PACKAGE, "WIX_DOWNGRADE_DETECTED")
            self.check_installed(NEWER, self.later[NEWER][1])

        with step("the uninstall leaves nothing"):
            self.assertEqual(self.msiexec("/x", self.later[NEWER][0]), 0)
            self.assertFalse(p.host(SAVER).exists())
            self.assertEqual(self.entries(), {})
            desktop = self.desktop()
            self.assertNotIn("SCRNSAVE.EXE", desktop, "the choice of the removed saver is left")
            lines, files = self.traces()
            self.assertEqual(lines - before[0], set(), "registry traces are left")
            self.assertEqual(files - before[1], set(), "files are left")

        with step("the setup program refuses while the package's install is there"):
            self.assertEqual(self.msiexec("/i", PACKAGE, "MAKECURRENT=1"), 0)
            self.assertEqual(p.run("wine", r.SETUP, "/S", timeout=x.TIMEOUT * 4), MSI_INSTALLED_EXIT)
            self.assertIsNone(p.values(SETUP_ENTRY))
            self.assertFalse(p.host(r"C:\Program Files" + "\\" + r.PRODUCT).exists())
            self.check_installed(r.VERSION, self.build)

        with step("an uninstall keeps a screen saver that the user chose since"):
            p.set_value(DESKTOP_KEY, "SCRNSAVE.EXE", "REG_SZ", OTHER_SAVER)
            self.assertEqual(self.msiexec("/x", PACKAGE), 0)
            self.assertEqual(self.desktop().get("SCRNSAVE.EXE"), OTHER_SAVER)
            self.assertEqual(self.entries(), {})

        with step("the package refuses while the setup program's install is there"):
            self.assertEqual(p.run("wine", r.SETUP, "/S", timeout=x.TIMEOUT * 4), 0)
            setup_file = p.host(SAVER).read_bytes()
            self.check_refused(PACKAGE, "SETUPVERSION")
            self.assertEqual(list(self.entries()), [r.PRODUCT], "not only the setup program's entry")
            self.assertEqual(p.host(SAVER).read_bytes(), setup_file)


if __name__ == "__main__":
    unittest.main()
