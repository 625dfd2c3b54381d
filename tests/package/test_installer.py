"""The setup file under Wine, in a fresh prefix of the architecture that
TESSELLON_WINEARCH names (win64 or win32), on an Xvfb of its own.

One life of an installation: a copy that fails leaves no Uninstall entry; /S
puts the build of the system's kind into the real system32 (nothing into
syswow64) with the uninstaller in Program Files and the entry in the native
registry view; the installed saver runs /s and ends on a key; an install
while it runs fails and changes nothing; an install over it with /CURRENT
makes it the current screen saver; an uninstall while the saver runs fails
and changes nothing; the uninstaller with /S takes away the
file, itself and the entry, keeps the user's settings and puts back the
screen saver that was current; with /REMOVESETTINGS it removes them too.
And the uninstaller puts back exactly the two screen-saver values that the
install found (each absent, 0 or 1), unless another saver was chosen since.

The wizard's pages, upgrades and switches: test_installer_pages.py."""
import contextlib
import os
import re
import shutil
import tempfile
import unittest
import zipfile
from pathlib import Path

import release as r
import xharness as x
from wine import WineSession

ARCH = os.environ.get("TESSELLON_WINEARCH", "win64")
WIDE = ARCH == "win64"
WORK = Path(os.environ.get("TESSELLON_WORK", tempfile.gettempdir()))
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + r.PRODUCT
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
SETTINGS_KEY = r"HKCU\Software" + "\\" + r.PRODUCT
SAVER = r"C:\windows\system32" + "\\" + f"{r.PRODUCT}.scr"
OTHER_SAVER = r"C:\windows\system32\other.scr"
INSTALLED = r"C:\Program Files" + "\\" + r.PRODUCT + r"\Uninstall.exe"
# Programs that look into system32 start under the loader of the system's own
# kind: a 32-bit one would see syswow64 there.
LOADER = "/usr/lib/wine/wine64" if WIDE else "wine"


class Prefix:
    """A Wine prefix of its own in a fresh folder, in a session on an Xvfb of
    its own that keeps nothing running (the tests wait for the server to end);
    programs' output in files."""

    def __init__(self):
        self.path = Path(tempfile.mkdtemp(prefix=f"wine-{ARCH}-", dir=WORK))
        self.session = WineSession(prefix=self.path, arch=ARCH, screen="800x600x24", desktop=False)
        self.env = None

    def boot(self):
        """Makes the prefix and its display, which DISPLAY then names."""
        self.session.start().use()
        self.env = self.session.env()

    def start(self, *command):
        name = Path(str(command[0]).replace("\\", "/")).name
        return x.LoggedProcess(command, x.log_dir(), name, " ".join(map(str, command)), env=self.env)

    def run(self, *command, timeout=x.TIMEOUT):
        return self.start(*command).wait(timeout)

    def processes(self, text):
        """Pids of this prefix's Windows processes whose command line holds the text."""
        found = []
        for entry in os.listdir("/proc"):
            try:
                environ = Path(f"/proc/{entry}/environ").read_bytes().split(b"\0")
                command = Path(f"/proc/{entry}/cmdline").read_bytes()
            except OSError:
                continue
            if f"WINEPREFIX={self.path}".encode() in environ and text.encode() in command:
                found.append(int(entry))
        return found

    def host(self, windows_path):
        """The file behind C:\\... in this prefix."""
        drive, _, rest = windows_path.partition(":\\")
        assert drive.upper() == "C", windows_path
        return self.path / "drive_c" / Path(*rest.split("\\"))

    def reg(self, *args):
        """reg.exe in the system's own registry view; its exit code and output."""
        view = ["/reg:64"] if WIDE else []
        p = self.start("wine", "reg", *args, *view)
        return p.wait(), p.stdout()

    def values(self, key):
        """The key's values as {name: data}, or None when there is no such key."""
        code, out = self.reg("query", key)
        if code != 0:
            return None
        found = {}
        for line in out.splitlines():
            m = re.match(r"^    (.+?)    (REG_\w+)    (.*)$", line) or re.match(r"^    (.+?)    (REG_\w+)$", line)
            if m:
                data = m.group(3) if m.lastindex == 3 else ""
                found[m.group(1)] = int(data, 16) if m.group(2) == "REG_DWORD" else data
        return found

    def set_value(self, key, name, kind, data):
        if self.reg("add", key, "/v", name, "/t", kind, "/d", data, "/f")[0] != 0:
            raise AssertionError(f"reg add {key} /v {name} failed")

    def put_value(self, key, name, data):
        """A REG_SZ value, or none when data is None."""
        if data is None:
            self.reg("delete", key, "/v", name, "/f")
        else:
            self.set_value(key, name, "REG_SZ", data)

    def desktop(self):
        """(SCRNSAVE.EXE, ScreenSaveActive), None for a value that is not there."""
        values = self.values(DESKTOP_KEY) or {}
        return values.get("SCRNSAVE.EXE"), values.get("ScreenSaveActive")

    def stop(self):
        self.session.stop()
        shutil.rmtree(self.path, ignore_errors=True)


@contextlib.contextmanager
def step(what):
    """Names the step of the installation's life that failed; the later steps need this one."""
    try:
        yield
    except AssertionError as e:
        raise AssertionError(f"{what}: {e}") from e


def fresh_prefix(test_class):
    """A new prefix of this architecture, booted, that ends with the test
    class; and the saver of that architecture from the zip, as bytes."""
    prefix = Prefix()
    test_class.addClassCleanup(prefix.stop)
    prefix.boot()
    with zipfile.ZipFile(r.ZIP) as z:
        return prefix, z.read(f"{'x64' if WIDE else 'x86'}/Tessellon.scr")


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix, cls.build = fresh_prefix(cls)

    def install(self, *switches):
        return self.prefix.run("wine", r.SETUP, "/S", *switches, timeout=x.TIMEOUT * 4)

    def uninstall(self, *switches):
        """The uninstaller's exit code is that of its start: it runs a copy of
        itself from the temporary folder and returns at once. Its outcome is
        known once that copy has ended."""
        p = self.prefix
        self.assertEqual(p.run("wine", self.uninstaller, "/S", *switches, timeout=x.TIMEOUT * 4), 0)
        # The copy runs from a folder ~nsu*.tmp of the temporary folder.
        x.wait_for(lambda: not p.processes("\\~nsu"), "the uninstaller's copy to end", timeout=x.TIMEOUT * 4)

    @property
    def uninstaller(self):
        return self.prefix.host(INSTALLED)

    def check_installed(self):
        p = self.prefix
        self.assertEqual(p.host(SAVER).read_bytes(), self.build, f"system32 does not hold the {ARCH} build")
        self.assertEqual(r.machine(p.host(SAVER).read_bytes()), r.AMD64 if WIDE else r.I386)
        self.assertFalse(p.host(r"C:\windows\syswow64" + "\\" + f"{r.PRODUCT}.scr").exists(), "a copy in syswow64")
        self.assertTrue(self.uninstaller.is_file())
        notices = self.uninstaller.parent / "THIRD-PARTY-NOTICES.txt"
        self.assertEqual(notices.read_bytes().replace(b"\r\n", b"\n"), r.NOTICES.read_bytes(),
                         "the third-party notices are not beside the uninstaller")
        entry = p.values(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no Uninstall entry in the native view")
        quoted = f'"{INSTALLED}"'
        size = (len(self.build) + self.uninstaller.stat().st_size + notices.stat().st_size) // 1024
        expected = {"DisplayName": r.PRODUCT, "DisplayVersion": r.VERSION, "Publisher": r.COMPANY,
                    "DisplayIcon": SAVER + ",0", "UninstallString": quoted, "QuietUninstallString": quoted + " /S",
                    "NoModify": 1, "NoRepair": 1}
        self.assertEqual({k: entry.get(k) for k in expected}, expected)
        self.assertLessEqual(abs(entry.get("EstimatedSize", 0) - size), 2, "EstimatedSize is not the files' size in KB")
        if WIDE:
            self.assertNotEqual(p.start("wine", "reg", "query", UNINSTALL_KEY, "/reg:32").wait(), 0,
                                "the Uninstall entry is in the 32-bit view")

    @contextlib.contextmanager
    def saver_running(self):
        """The installed saver full screen, showing its picture; a key ends it, which it must do with 0."""
        before = x.screenshot()
        saver = self.prefix.start(LOADER, SAVER, "/s")
        try:
            x.wait_for(lambda: x.screenshot().differences(before, 1), "the installed saver's picture")
            yield
        finally:
            x.key("space")
            code = saver.wait(x.QUICK_EXIT)
        self.assertEqual(code, 0)

    def test_an_installation_from_start_to_end(self):
        p = self.prefix
        with step("a copy that fails leaves no entry"):
            # A folder in the saver's place: the file cannot be written.
            p.host(SAVER).mkdir()
            self.assertNotEqual(self.install(), 0)
            self.assertIsNone(p.values(UNINSTALL_KEY))
            self.assertFalse(self.uninstaller.exists())
            p.host(SAVER).rmdir()

        p.set_value(SETTINGS_KEY, "Speed", "REG_DWORD", "0")
        p.set_value(DESKTOP_KEY, "SCRNSAVE.EXE", "REG_SZ", OTHER_SAVER)
        p.set_value(DESKTOP_KEY, "ScreenSaveActive", "REG_SZ", "0")
        with step("a silent install"):
            self.assertEqual(self.install(), 0)
            self.check_installed()
            desktop = p.values(DESKTOP_KEY)
            self.assertEqual((desktop["SCRNSAVE.EXE"], desktop["ScreenSaveActive"]), (OTHER_SAVER, "0"),
                             "made current without being asked")

        with step("the saver runs, and an install while it runs changes nothing"), self.saver_running():
            self.assertNotEqual(self.install("/CURRENT"), 0, "the install did not report the file in use")
            self.check_installed()
            self.assertEqual(p.values(DESKTOP_KEY)["SCRNSAVE.EXE"], OTHER_SAVER)

        with step("an install over it makes it current"):
            self.assertEqual(self.install("/CURRENT"), 0)
            self.check_installed()
            desktop = p.values(DESKTOP_KEY)
            current = desktop["SCRNSAVE.EXE"]
            folder, _, name = current.rpartition("\\")
            self.assertEqual(folder.lower(), r"c:\windows\system32")
            self.assertRegex(name, r"^[^.\\ ]{1,8}\.[Ss][Cc][Rr]$", "not the short path")
            named = p.start(LOADER, "winepath", "-u", current)
            self.assertEqual(named.wait(), 0)
            self.assertEqual(Path(named.stdout().strip()).resolve(), p.host(SAVER).resolve(),
                             f"{current} does not name the installed file")
            self.assertEqual(desktop["ScreenSaveActive"], "1")

        with step("an uninstall while the saver runs changes nothing"), self.saver_running():
            self.uninstall()
            self.check_installed()
            self.assertEqual(p.values(DESKTOP_KEY)["SCRNSAVE.EXE"], current)

        with step("a silent uninstall"):
            self.uninstall()
            self.assertFalse(p.host(SAVER).exists())
            self.assertFalse(self.uninstaller.parent.exists(), "the uninstaller or its folder is left behind")
            self.assertIsNone(p.values(UNINSTALL_KEY))
            desktop = p.values(DESKTOP_KEY)
            self.assertEqual((desktop["SCRNSAVE.EXE"], desktop["ScreenSaveActive"]), (OTHER_SAVER, "0"),
                             "the earlier screen saver is not back")
            self.assertEqual(p.values(SETTINGS_KEY), {"Speed": 0}, "the user's settings are not kept")

        with step("an uninstall told to remove the settings"):
            self.assertEqual(self.install(), 0)
            self.uninstall("/REMOVESETTINGS")
            self.assertIsNone(p.values(UNINSTALL_KEY))
            self.assertIsNone(p.values(SETTINGS_KEY))
            self.assertEqual(p.values(DESKTOP_KEY)["SCRNSAVE.EXE"], OTHER_SAVER)

    def test_the_uninstaller_puts_back_exactly_what_the_install_found(self):
        p = self.prefix
        third = r"C:\windows\system32\third.scr"
        # (SCRNSAVE.EXE, ScreenSaveActive) before the install; what the user
        # chooses after it, or None; what the uninstall must leave.
        cases = [((None, None), None, (None, None)),
                 ((OTHER_SAVER, "0"), None, (OTHER_SAVER, "0")),
                 ((OTHER_SAVER, "1"), None, (OTHER_SAVER, "1")),
                 ((None, "0"), None, (None, "0")),
                 ((OTHER_SAVER, None), None, (OTHER_SAVER, None)),
                 ((None, None), (third, "0"), (third, "0"))]
        for before, chosen, after in cases:
            with self.subTest(before=before, chosen=chosen):
                for name, data in zip(("SCRNSAVE.EXE", "ScreenSaveActive"), before):
                    p.put_value(DESKTOP_KEY, name, data)
                self.assertEqual(self.install("/CURRENT"), 0)
                self.assertEqual(p.desktop()[1], "1")
                if chosen:
                    for name, data in zip(("SCRNSAVE.EXE", "ScreenSaveActive"), chosen):
                        p.put_value(DESKTOP_KEY, name, data)
                self.uninstall()
                self.assertIsNone(p.values(UNINSTALL_KEY))
                self.assertEqual(p.desktop(), after)


if __name__ == "__main__":
    unittest.main()
