"""tessellon.xml, the settings file that xscreensaver-settings shows: well
formed, the module's command, and two menus whose every entry names its
setting (the settings program shows no label for a menu itself) and whose
choices are command lines the module accepts; the default of each menu (the
choice without arguments) is the module's own default. The description's last
line is the credit that the settings program shows in its place, and the only
line of that form."""
import re
import shlex
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import xharness as x

SETTINGS = Path(__file__).resolve().parents[2] / "src" / "x11" / "tessellon.xml"
MENUS = {"speed": (["Fast speed", "Regular speed", "Slow speed", "Really slow speed"], "speed"),
         "size": (["Large cubes", "Regular cubes", "Small cubes", "Cubes of every size"], "cubes")}
CREDIT = re.compile(r"^Written by .+; 2026\.$")


class SettingsFileTest(unittest.TestCase):
    def setUp(self):
        self.root = ElementTree.parse(SETTINGS).getroot()

    def test_menus_name_their_setting_and_match_the_module(self):
        root = self.root
        self.assertEqual((root.tag, root.get("name"), root.get("_label")), ("screensaver", "tessellon", "Tessellon"))
        command = root.find("command").get("arg")
        self.assertEqual(command, "--root")
        menus = {select.get("id"): select.findall("option") for select in root.iter("select")}
        self.assertEqual(sorted(menus), sorted(MENUS))
        for menu, (labels, word) in MENUS.items():
            options = menus[menu]
            self.assertEqual([o.get("_label") for o in options], labels)
            for option in options:
                self.assertIn(word, option.get("_label").lower(), f"{option.get('_label')!r} does not name its setting")
            defaults = [o.get("_label") for o in options if o.get("arg-set") is None]
            self.assertEqual(defaults, [labels[1]], f"the default of the {menu} menu")
            for option in options:
                args = shlex.split(command) + shlex.split(option.get("arg-set") or "")
                code, out, err = x.run(*args, "--help", env={"DISPLAY": None})
                self.assertEqual((code, err), (0, ""), f"the module refuses {args}")

    def test_the_credit_line_ends_the_description(self):
        lines = [line.strip() for line in self.root.find("_description").text.strip().splitlines()]
        self.assertRegex(lines[-1], CREDIT)
        self.assertEqual([line for line in lines if line.startswith("Written by")], [lines[-1]])


if __name__ == "__main__":
    unittest.main()
