"""tessellon.xml, the settings file that xscreensaver-settings shows: well
formed, the module's command, and two menus with the saver's labels whose
choices are command lines the module accepts; the default of each menu (the
choice without arguments) is "Regular", the module's own default."""
import shlex
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import xharness as x

SETTINGS = Path(__file__).resolve().parents[2] / "src" / "x11" / "tessellon.xml"
MENUS = {"speed": ["Fast", "Regular", "Slow", "Really Slow"],
         "size": ["Large", "Regular", "Small", "All of the Above"]}


class SettingsFileTest(unittest.TestCase):
    def test_menus_match_the_module(self):
        root = ElementTree.parse(SETTINGS).getroot()
        self.assertEqual((root.tag, root.get("name"), root.get("_label")), ("screensaver", "tessellon", "Tessellon"))
        command = root.find("command").get("arg")
        self.assertEqual(command, "--root")
        menus = {select.get("id"): select.findall("option") for select in root.iter("select")}
        self.assertEqual(sorted(menus), sorted(MENUS))
        for menu, labels in MENUS.items():
            options = menus[menu]
            self.assertEqual([o.get("_label") for o in options], labels)
            defaults = [o.get("_label") for o in options if o.get("arg-set") is None]
            self.assertEqual(defaults, ["Regular"], f"the default of the {menu} menu")
            for option in options:
                args = shlex.split(command) + shlex.split(option.get("arg-set") or "")
                code, out, err = x.run(*args, "--help", env={"DISPLAY": None})
                self.assertEqual((code, err), (0, ""), f"the module refuses {args}")


if __name__ == "__main__":
    unittest.main()
