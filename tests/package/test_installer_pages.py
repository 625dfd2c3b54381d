"""The setup file as a person meets it, under Wine in a fresh prefix of the
architecture that TESSELLON_WINEARCH names, on an Xvfb of its own: the pages
of the setup and of the uninstaller in order with their texts (read with the
test probe), the finish page's box starting the screen-saver settings through
the desktop's shell (a stand-in for control.exe records it), installs over an
older, the same and a newer version (built from the same script with another
version), the downgrade refused when silent, and the switches."""
import json
import os
import subprocess
import unittest
from pathlib import Path

import release as r
import test_installer as ti
import xharness as x

TOOLS = Path(os.environ.get("TESSELLON_WIN32_TOOLS", r.HERE.parents[1] / "build" / "win32" / "tests" / "tools" / "win"))
TOOLS64 = Path(os.environ.get("TESSELLON_WIN64_TOOLS",
                              r.HERE.parents[1] / "build" / "win64" / "tests" / "tools" / "win"))
DEFINES = Path(os.environ.get("TESSELLON_SETUP_DEFINES",
                              r.HERE.parents[1] / "build" / "package" / "packaging" / "setup" / "defines"))
PROBE = TOOLS / "probe.exe"
SETUP_TITLE = f"{r.PRODUCT} Setup"
UNINSTALL_TITLE = f"{r.PRODUCT} Uninstall"
SETTINGS = "desk.cpl,,@screensaver"
OLDER, NEWER = "1.0.1.0", "99.0.0.0"
NEWER_INSTALLED = 1638
MSGBOX_TEXT = 0xFFFF
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
NEXT, CANCEL = 1, 2
TREE, DESCRIPTION = 1032, 1043
FINISH_BOX = 1203
OFF, ON, FIXED = 1, 2, 5  # the choices' state pictures: open and clear, open and ticked, fixed and ticked


class Wizard:
    """One run of a setup or uninstaller with its window, driven through the probe."""

    def __init__(self, prefix, title, *command):
        self.prefix = prefix
        self.process = prefix.start("wine", *command)
        found = prefix_probe(prefix, "wait-window", ".exe", "60000", title)
        self.hwnd = found[-1]["hwnd"]
        self.current = None

    def controls(self):
        """The visible controls as {id: text}, and the list of all visible ones."""
        shown = [c for c in prefix_probe(self.prefix, "controls", self.hwnd) if c.get("visible")]
        return {c["id"]: c["text"] for c in shown}, shown

    def page(self, title, *ids):
        """Waits for the page titled so; the texts of the controls with those ids."""
        seen = prefix_probe(self.prefix, "watch-page", self.hwnd, "60000", title)
        if seen[-1].get("title") != title:
            raise AssertionError(f"pages {seen} instead of {title!r}")
        self.current = title
        texts, _ = self.controls()
        return [texts.get(i) for i in ids]

    def next_through(self, last):
        """Presses Next; the titles of the pages shown until the one titled last."""
        seen = prefix_probe(self.prefix, "click", self.hwnd, str(NEXT), "watch-page", self.hwnd, "120000", last)
        titles = [s["title"] for s in seen if s.get("kind") == "page"]
        # (the page that was shown, if the watch began before it went)
        while titles and titles[0] == self.current:
            titles.pop(0)
        self.current = last
        return titles

    def press(self, button):
        prefix_probe(self.prefix, "click", self.hwnd, str(button))

    def end(self):
        return self.process.wait(ti.x.TIMEOUT * 4)


def prefix_probe(prefix, *args):
    run = prefix.start("wine", PROBE, *args)
    code = run.wait(ti.x.TIMEOUT * 4)
    lines = [json.loads(line) for line in run.stdout().splitlines() if line.startswith("{")]
    if code != 0 or not lines:
        raise AssertionError(f"probe {' '.join(args)}: {code} {lines} {run.stderr()}")
    return lines


def windows_path(path):
    """A file of this machine as Wine's programs name it."""
    return "Z:" + str(path).replace("/", "\\")


def started(prefix, *command):
    """A program started through the probe, which reports its whole exit code."""
    return prefix.start("wine", PROBE, "exit-code", *command)


def exit_code(run):
    code = run.wait(x.TIMEOUT * 4)
    lines = [json.loads(line) for line in run.stdout().splitlines() if line.startswith("{")]
    if code != 0 or not lines or "code" not in lines[-1]:
        raise AssertionError(f"probe exit-code: {code} {lines} {run.stderr()}")
    return lines[-1]["code"]


def message_box(prefix, title, besides=None):
    """The message box with that title (not the window besides): its window handle and text."""
    def found():
        return next((w["hwnd"] for w in prefix_probe(prefix, "windows") if w.get("visible") and w["title"] == title
                     and w["class"] == "#32770" and w["hwnd"] != besides), None)
    box = x.wait_for(found, f"a message box {title!r}", timeout=x.TIMEOUT * 2)
    texts = {c["id"]: c["text"] for c in prefix_probe(prefix, "controls", box)}
    return box, texts.get(MSGBOX_TEXT, "")


class SetupPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = ti.Prefix()
        cls.addClassCleanup(cls.prefix.stop)
        p = cls.prefix
        p.boot()
        # control.exe is the stand-in, in each system folder, taken before Wine's own.
        stands_in = [("system32", (TOOLS64 if ti.WIDE else TOOLS) / "record_command.exe")]
        if ti.WIDE:
            stands_in.append(("syswow64", TOOLS / "record_command.exe"))
        for folder, tool in stands_in:
            (p.path / "drive_c" / "windows" / folder / "control.exe").write_bytes(tool.read_bytes())
        p.set_value(r"HKCU\Software\Wine\DllOverrides", "control.exe", "REG_SZ", "native")
        cls.setups = {version: cls.build_setup(version) for version in (OLDER, NEWER)}
        cls.setups[r.VERSION] = r.SETUP

    @classmethod
    def build_setup(cls, version):
        """This setup as another version would make it."""
        out = cls.prefix.path / f"setup-{version}.exe"
        defines = [d for d in DEFINES.read_text().splitlines() if d and not d.startswith("-DVERSION=")]
        made = subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", f"-DVERSION={version}", *defines,
                               f"-DOUTFILE={out}", str(r.HERE.parents[1] / "packaging" / "windows" / "Tessellon.nsi")],
                              capture_output=True, text=True, timeout=300)
        if made.returncode != 0:
            raise AssertionError(made.stdout + made.stderr)
        return out

    def setUp(self):
        p = self.prefix
        if p.host(ti.INSTALLED).exists():
            self.uninstall()
        for name in ("SCRNSAVE.EXE", "ScreenSaveActive"):
            p.put_value(ti.DESKTOP_KEY, name, None)
        # What the stand-ins recorded for an earlier test is not this test's.
        for log in p.path.glob("drive_c/windows/*/control.exe.log"):
            log.unlink()

    def install(self, version, *switches):
        return exit_code(started(self.prefix, windows_path(self.setups[version]), "/S", *switches))

    def uninstall(self, *switches):
        p = self.prefix
        self.assertEqual(p.run("wine", p.host(ti.INSTALLED), "/S", *switches, timeout=x.TIMEOUT * 4), 0)
        x.wait_for(lambda: not p.processes("\\~nsu"), "the uninstaller's copy to end", timeout=x.TIMEOUT * 4)

    def recorded(self):
        """The commands that the control.exe stand-ins were started with."""
        logs = self.prefix.path.glob("drive_c/windows/*/control.exe.log")
        return [json.loads(line) for log in logs for line in log.read_text().splitlines()]

    def installed_version(self):
        return (self.prefix.values(ti.UNINSTALL_KEY) or {}).get("DisplayVersion")

    def test_the_pages_of_an_install_and_of_its_uninstall_in_order(self):
        p = self.prefix
        with ti.step("the welcome page"):
            setup = Wizard(p, SETUP_TITLE, r.SETUP)
            title, text = setup.page(f"{r.PRODUCT} {r.VERSION}", 1201, 1202)
            self.assertTrue(text.startswith(f"{r.PRODUCT} is a screen saver: it covers every monitor"), text)
            self.assertNotIn("is installed", text)
        with ti.step("the licence page"):
            setup.press(NEXT)
            subtitle, top, licence = setup.page("Licence", 1038, 1040, 1000)
            self.assertEqual(subtitle, f"The terms of {r.PRODUCT} and of the libraries built into it.")
            self.assertIn("notices", top)
            expected = (r.HERE.parents[1] / "LICENSE").read_text()
            self.assertEqual(licence.replace("\r\n", "\n")[:len(expected)], expected)
            notices = r.HERE.parents[1] / "packaging" / "THIRD-PARTY-NOTICES.txt"
            if notices.is_file():
                self.assertIn(notices.read_text().strip().splitlines()[0], licence)
        with ti.step("the choices, each described"):
            setup.press(NEXT)
            top, info = setup.page("Choices", 1006, DESCRIPTION)
            self.assertIn("Tick the box to make it the screen saver", top)
            self.assertEqual(info, "Point at a choice to read what it does.")
            # The saver itself fixed and ticked, the current choice open and not ticked.
            self.assertEqual(prefix_probe(p, "tree-states", setup.hwnd, str(TREE))[-1]["states"], [FIXED, OFF])
            tree = next(c for c in setup.controls()[1] if c["id"] == TREE)["rect"]
            x.mouse_to(tree[0] + 40, tree[1] + 26)
            described = x.wait_for(lambda: setup.controls()[0].get(DESCRIPTION) != info and
                                   setup.controls()[0].get(DESCRIPTION), "the choice's description")
            self.assertEqual(described, f"Starts {r.PRODUCT} when the computer is idle; the uninstaller puts back "
                                        "the screen saver it replaces.")
        with ti.step("progress, then the finish page"):
            pages = setup.next_through(f"{r.PRODUCT} is installed")
            self.assertEqual(pages, ["Installing", "Installed", f"{r.PRODUCT} is installed"])
            texts, _ = setup.controls()
            self.assertEqual(texts.get(FINISH_BOX), "Open the screen saver settings")
            self.assertTrue(next(c for c in setup.controls()[1] if c["id"] == FINISH_BOX)["checked"])
            self.assertTrue(texts.get(1202, "").startswith(f"Choose {r.PRODUCT} in the screen-saver settings"))
            setup.press(NEXT)
            self.assertEqual(setup.end(), 0)
        with ti.step("the finish box opens the settings through the shell"):
            started = x.wait_for(self.recorded, "control.exe to be started")
            self.assertEqual(len(started), 1, started)
            self.assertTrue(started[0]["command_line"].endswith(f" {SETTINGS}"), started)
            self.assertEqual(started[0]["image"].lower(), r"c:\windows\system32\control.exe")
            self.assertTrue(started[0]["parent"].lower().endswith("\\explorer.exe"),
                            f"started by {started[0]['parent']}, not by the desktop's shell")
            self.assertEqual(p.desktop(), (None, None), "made current without being asked")

        p.set_value(ti.SETTINGS_KEY, "Speed", "REG_DWORD", "0")
        with ti.step("the uninstaller's confirmation"):
            uninstall = Wizard(p, UNINSTALL_TITLE, p.host(ti.INSTALLED))
            subtitle, text = uninstall.page(f"Remove {r.PRODUCT}", 1038, 1200)
            self.assertEqual(subtitle, f"{r.PRODUCT} {r.VERSION} will be taken off this computer.")
            self.assertIn(r"C:\Program Files" + "\\" + r.PRODUCT, text)
            texts, shown = uninstall.controls()
            box = next(c for c in shown if c["text"] == "Remove my settings")
            self.assertFalse(box["checked"])
            self.assertFalse([c for c in shown if "Space" in c["text"] or "KB" in c["text"]], "a space figure")
            self.assertEqual(texts.get(NEXT), "&Uninstall")
            prefix_probe(p, "check", uninstall.hwnd, str(box["id"]), "1")
        with ti.step("the uninstaller's progress and finish"):
            pages = uninstall.next_through(f"{r.PRODUCT} is removed")
            self.assertEqual(pages, ["Removing", "Removed", f"{r.PRODUCT} is removed"])
            uninstall.press(NEXT)
            x.wait_for(lambda: not p.processes("\\~nsu"), "the uninstaller to end", timeout=x.TIMEOUT * 4)
            self.assertIsNone(p.values(ti.UNINSTALL_KEY))
            self.assertIsNone(p.values(ti.SETTINGS_KEY), "the settings are kept though ticked")

    def test_installs_over_an_older_the_same_and_a_newer_version(self):
        p = self.prefix
        p.put_value(ti.DESKTOP_KEY, "SCRNSAVE.EXE", ti.OTHER_SAVER)
        p.put_value(ti.DESKTOP_KEY, "ScreenSaveActive", "0")
        self.assertEqual(self.install(OLDER, "/CURRENT"), 0)
        current = p.desktop()
        self.assertNotEqual(current[0], ti.OTHER_SAVER)
        with ti.step("over an older version"):
            setup = Wizard(p, SETUP_TITLE, r.SETUP)
            _, text = setup.page(f"{r.PRODUCT} {r.VERSION}", 1201, 1202)
            self.assertTrue(text.endswith(f"\r\n\r\n{r.PRODUCT} {OLDER} is installed; it will be upgraded to "
                                          f"{r.VERSION}."), text)
            setup.press(NEXT)
            setup.page("Licence")
            setup.press(NEXT)
            setup.page("Choices")
            self.assertEqual(prefix_probe(p, "tree-states", setup.hwnd, str(TREE))[-1]["states"], [FIXED, ON],
                             "the current choice does not start ticked")
            setup.next_through(f"{r.PRODUCT} is installed")
            prefix_probe(p, "check", setup.hwnd, str(FINISH_BOX), "0")
            setup.press(NEXT)
            self.assertEqual(setup.end(), 0)
            self.assertEqual(self.installed_version(), r.VERSION)
            self.assertEqual(p.desktop(), current)
            self.assertEqual(self.recorded(), [], "the settings opened though the box was cleared")
        with ti.step("over the same version"):
            setup = Wizard(p, SETUP_TITLE, r.SETUP)
            _, text = setup.page(f"{r.PRODUCT} {r.VERSION}", 1201, 1202)
            self.assertTrue(text.endswith(f"{r.PRODUCT} {r.VERSION} is installed; it will be repaired."), text)
            setup.press(CANCEL)
            box, _ = message_box(p, SETUP_TITLE, besides=setup.hwnd)
            prefix_probe(p, "click", box, str(IDYES))
            self.assertEqual(setup.end(), 1)
            self.assertEqual(self.install(r.VERSION), 0)
            self.assertEqual(p.desktop(), current)
        with ti.step("an older setup over a newer version"):
            self.assertEqual(self.install(NEWER), 0)
            uninstaller = p.host(ti.INSTALLED).read_bytes()
            self.assertEqual(self.install(r.VERSION), NEWER_INSTALLED, "a silent downgrade is not refused")
            asking = started(p, windows_path(r.SETUP))
            box, text = message_box(p, SETUP_TITLE)
            self.assertEqual(text, f"{r.PRODUCT} {NEWER} is installed, a newer version than this setup's "
                                   f"{r.VERSION}.\r\n\r\nReplace it with the older {r.VERSION}?")
            prefix_probe(p, "click", box, str(IDNO))
            self.assertEqual(exit_code(asking), NEWER_INSTALLED)
            self.assertEqual((self.installed_version(), p.host(ti.INSTALLED).read_bytes()), (NEWER, uninstaller),
                             "a refused downgrade changed the install")
            self.assertEqual(self.install(r.VERSION, "/DOWNGRADE"), 0)
            self.assertEqual(self.installed_version(), r.VERSION)
        with ti.step("the earlier screen saver comes back after all of them"):
            self.uninstall()
            self.assertEqual(p.desktop(), (ti.OTHER_SAVER, "0"))

    def test_switches(self):
        p = self.prefix
        usage = ("/S", "/CURRENT", "/DOWNGRADE", "/D=", "/?", "Exit status")
        for switches, status in [(["/BOGUS"], 2), (["/CURRENT", "/s"], 2), (["/?"], 0), (["/CURRENT=1"], 2)]:
            with self.subTest(switches=switches, silent=True):
                self.assertEqual(self.install(r.VERSION, *switches), status)
                self.assertIsNone(p.values(ti.UNINSTALL_KEY))
            with self.subTest(switches=switches, silent=False):
                run = p.start("wine", r.SETUP, *switches)
                box, text = message_box(p, SETUP_TITLE)
                prefix_probe(p, "click", box, str(IDOK))
                self.assertEqual(run.wait(x.TIMEOUT), status)
                for word in usage:
                    self.assertIn(word, text)
                if status:
                    self.assertTrue(text.startswith(f"{switches[-1]} is not a switch of this setup."), text)
                self.assertIsNone(p.values(ti.UNINSTALL_KEY))

        # The uninstaller run in place (_?=) returns its own status.
        folder = r"C:\Tessellon"
        self.assertEqual(self.install(r.VERSION, "/D=" + folder), 0)
        uninstaller = folder + r"\Uninstall.exe"
        for switches, status in [(["/BOGUS"], 2), (["/?"], 0)]:
            with self.subTest(uninstaller=switches):
                self.assertEqual(p.run("wine", uninstaller, "/S", *switches, "_?=" + folder), status)
                self.assertIsNotNone(p.values(ti.UNINSTALL_KEY))
                self.assertTrue(p.host(ti.SAVER).exists())
        self.assertEqual(p.run("wine", uninstaller, "/S", "_?=" + folder), 0)
        self.assertIsNone(p.values(ti.UNINSTALL_KEY))
        p.host(uninstaller).unlink()


if __name__ == "__main__":
    unittest.main()
