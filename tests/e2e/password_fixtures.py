"""Stand-ins for the system's password components in the test prefix.

SystemLibraries puts the fixture libraries (tests/fixtures) into the prefix's
system directory for the time of a test and restores what was there, on every
way out of the test process, a hard kill included (a watcher outside the
process does it once the process lets go of a pipe); Wine's
own mpr.dll is set aside, and programs started meanwhile load the native one
(WINEDLLOVERRIDES mpr=n), so that a missing MPR.DLL stays missing. The
libraries record their loads and calls in a log that calls() reads, and the
password.cpl stand-in answers what answer() wrote; after fault() the entries
fail with an access violation.
"""
import contextlib
import os
import select
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import harness

SYSTEM32 = Path(os.environ.get("WINEPREFIX", harness.BUILD / "wineprefix")) / "drive_c" / "windows" / "system32"
FIXTURES = harness.BUILD / "fixtures"
MPR = FIXTURES / "mpr_dll" / "mpr.dll"
MPR_WITHOUT_ENTRY = FIXTURES / "mpr_noentry" / "mpr.dll"
PASSWORD_CPL = FIXTURES / "password_cpl" / "password.cpl"
MESSAGE_BOX_READER = harness.BUILD / "tests" / "tools" / "win" / "message_box_reader.exe"


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


LIBRARIES = ("mpr.dll", "password.cpl")

# The watcher: waits until the test's end of its pipe closes (at the end of
# the block, or when the process dies however it dies), then puts back what
# was set aside, removes the folder and says so.
_RESTORE = """
import shutil, sys
from pathlib import Path
system, folder, names = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3:]
sys.stdin.buffer.read()
for name in names:
    (system / name).unlink(missing_ok=True)
    if (folder / "saved" / name).exists():
        shutil.move(folder / "saved" / name, system / name)
shutil.rmtree(folder, ignore_errors=True)
print("restored", flush=True)
"""


class SystemLibraries:
    """with SystemLibraries(mpr=MPR, cpl=True) as libraries: ..."""

    def __init__(self, mpr=None, cpl=False):
        self.mpr, self.cpl = mpr, cpl
        self.dir = Path(tempfile.mkdtemp(prefix="tessellon-password-"))
        self._saved = self.dir / "saved"
        self._env = {}
        self._hold = self._restored = None

    def _start_watcher(self):
        """In a session of its own, its parent gone: ctest's kill of the test's
        process tree does not reach it."""
        hold_read, self._hold = os.pipe()
        restored_read, restored_write = os.pipe()
        subprocess.run(["setsid", "-f", sys.executable, "-c", _RESTORE, str(SYSTEM32), str(self.dir), *LIBRARIES],
                       stdin=hold_read, stdout=restored_write, stderr=subprocess.DEVNULL, check=True,
                       timeout=harness.TIMEOUT)
        os.close(hold_read)
        os.close(restored_write)
        self._restored = os.fdopen(restored_read)

    def __enter__(self):
        self._saved.mkdir()
        self._start_watcher()
        for name in LIBRARIES:
            if (SYSTEM32 / name).exists():
                shutil.move(SYSTEM32 / name, self._saved / name)
        if self.mpr:
            shutil.copy(self.mpr, SYSTEM32 / "mpr.dll")
        if self.cpl:
            shutil.copy(PASSWORD_CPL, SYSTEM32 / "password.cpl")
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        self._env = {k: os.environ.get(k) for k in ("WINEDLLOVERRIDES", "TESSELLON_FIXTURE_DIR")}
        os.environ["WINEDLLOVERRIDES"] = (overrides + ";" if overrides else "") + "mpr=n"
        os.environ["TESSELLON_FIXTURE_DIR"] = windows_path(self.dir)
        return self

    def __exit__(self, *exc):
        for key, value in self._env.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        os.close(self._hold)
        with self._restored:
            ready, _, _ = select.select([self._restored], [], [], harness.TIMEOUT)
            assert ready and self._restored.readline().strip() == "restored", \
                f"the system libraries of {SYSTEM32} were not restored"

    def answer(self, value):
        (self.dir / "answer.txt").write_text(f"{value}\n")

    def fault(self):
        """From now on the entries write to address 0."""
        (self.dir / "fault.txt").write_text("")

    def calls(self):
        log = self.dir / "calls.log"
        return log.read_text().splitlines() if log.exists() else []

    def clear(self):
        (self.dir / "calls.log").unlink(missing_ok=True)


def read_message_box(caption="Tessellon", timeout=harness.TIMEOUT):
    """Waits for the box, returns {"owner", "icon", "text"} and presses its OK button; None if none came."""
    reader = harness.start(caption, str(int(timeout * 1000)), program=MESSAGE_BOX_READER)
    code = reader.wait(timeout + 30)
    if code != 0:
        return None
    box = {}
    for line in reader.stdout().splitlines():
        name, _, value = line.partition(" ")
        box[name] = value
    return box


def reg(*args):
    """wine reg with the arguments; its exit code. Output goes to files, never
    to a pipe that a Wine service process could keep open."""
    with tempfile.TemporaryFile() as out:
        return subprocess.run([harness.WINE, "reg", *args], stdin=subprocess.DEVNULL, stdout=out,
                              stderr=out, timeout=harness.TIMEOUT).returncode


def set_use_password(value, kind="REG_DWORD"):
    code = reg("add", r"HKCU\Control Panel\Desktop", "/v", "ScreenSaveUsePassword", "/t", kind, "/d", str(value), "/f")
    assert code == 0, f"reg add gave {code}"


def set_use_password_bytes(kind, data):
    """The value with any type number and any bytes (a REG_DWORD of one byte,
    say), which reg add cannot write: imported with regedit."""
    with tempfile.TemporaryDirectory(prefix="tessellon-reg-") as folder:
        script = Path(folder) / "value.reg"
        script.write_text("REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                          f'"ScreenSaveUsePassword"=hex({kind:x}):{",".join(f"{b:02x}" for b in data)}\n\n')
        code = subprocess.run([harness.WINE, "regedit", "/s", windows_path(script)], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=harness.TIMEOUT).returncode
    assert code == 0, f"regedit gave {code}"


def delete_use_password():
    reg("delete", r"HKCU\Control Panel\Desktop", "/v", "ScreenSaveUsePassword", "/f")


@contextlib.contextmanager
def planted_copies(library, name):
    """A copy of the saver in a folder of its own with the library beside it
    under name, and another copy of the library in the current folder, which
    is changed for the time of the block; yields the saver's path."""
    folder = Path(tempfile.mkdtemp(prefix="tessellon-planted-"))
    cwd = os.getcwd()
    try:
        (folder / "app").mkdir()
        (folder / "cwd").mkdir()
        program = folder / "app" / "Tessellon.scr"
        shutil.copy(harness.SAVER, program)
        shutil.copy(library, folder / "app" / name)
        shutil.copy(library, folder / "cwd" / name)
        os.chdir(folder / "cwd")
        yield program
    finally:
        os.chdir(cwd)
        shutil.rmtree(folder, ignore_errors=True)


class SaverTestCase(unittest.TestCase):
    """A test of the running saver: fast small cells, no saver left from before,
    and no settings or protection left after."""

    @classmethod
    def setUpClass(cls):
        harness.set_settings(Speed=0, Size=2)  # a cell every 150 ms, small cubes

    @classmethod
    def tearDownClass(cls):
        delete_use_password()
        harness.clear_settings()

    def setUp(self):
        harness.no_saver_running()
