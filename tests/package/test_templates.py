"""The administrative templates in dist/: well-formed XML; each policy writes
the key and value names that the program reads, under Computer and User
Configuration; every string and presentation that the ADMX names is in the
ADML; the enumerations are the dialog's own lists, read from the program's
tables, and the explanations give the program's own intervals and sizes."""
import os
import re
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

import release as r

NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
SOURCE = r.HERE.parents[1] / "src" / "core"
RULES = r.HERE.parents[1] / "src" / "windows" / "rules"
# The build's generated texts: the key the program reads its policies under.
TEXTS = Path(os.environ.get("TESSELLON_X11_BUILD", r.HERE.parents[1] / "build" / "package")) / "generated" / "ProductTexts.h"


def policy_key():
    m = re.search(r'\bPolicyKey\[\]\s*=\s*"((?:[^"\\]|\\.)*)"', TEXTS.read_text(encoding="cp1252"))
    assert m, f"no PolicyKey in {TEXTS}"
    return re.sub(r"\\(.)", r"\1", m.group(1))


def table(name, kind):
    """A table of the program's SaverTables, as a list of its entries."""
    text = (SOURCE / "SaverTables.h").read_text() + (SOURCE / "SaverTables.cpp").read_text()
    m = re.search(rf"\b{name}\s*=\s*\{{([^}}]*)\}}", text)
    assert m, f"no table {name} in SaverTables"
    return re.findall(r'"([^"]*)"', m.group(1)) if kind is str else [int(n) for n in re.findall(r"\d+", m.group(1))]


def reference(text, kind):
    m = re.fullmatch(rf"\$\({kind}\.([^)]+)\)", text or "")
    assert m, f"{text!r} is no $({kind}.NAME)"
    return m.group(1)


class TemplatesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.admx = ET.parse(r.ADMX).getroot()
        cls.adml = ET.parse(r.ADML).getroot()
        cls.strings = {s.get("id"): s.text or "" for s in cls.adml.iterfind(".//p:stringTable/p:string", NS)}
        cls.presentations = {e.get("id"): e for e in cls.adml.iterfind(".//p:presentationTable/p:presentation", NS)}
        cls.policies = cls.admx.findall(".//p:policies/p:policy", NS)

    def string(self, text):
        name = reference(text, "string")
        self.assertIn(name, self.strings, f"string {name} is not in the ADML")
        return self.strings[name]

    def test_each_policy_writes_what_the_program_reads_in_both_configurations(self):
        # The names the program stores the user's values under, which its policies share.
        read = set(re.findall(r'\bWriteInteger\("([^"]+)"', (RULES / "Settings.cpp").read_text()))
        self.assertEqual(len(read), 2, f"the program's value names are no longer found: {read}")
        key = policy_key()
        self.assertEqual(key, r"Software\Policies" + "\\" + r.PRODUCT)
        written = {}
        for policy in self.policies:
            with self.subTest(policy.get("name")):
                self.assertEqual(policy.get("key"), key)
                classes = {"Both": {"Machine", "User"}, "Machine": {"Machine"}, "User": {"User"}}[policy.get("class")]
                names = [e.get("valueName") or policy.get("valueName") for e in policy.find("p:elements", NS)]
                self.assertEqual(len(names), 1)
                for c in classes:
                    written.setdefault(names[0], set()).add(c)
        self.assertEqual(written, {name: {"Machine", "User"} for name in read})

    def test_every_name_the_admx_uses_is_defined(self):
        categories = {c.get("name") for c in self.admx.iterfind(".//p:categories/p:category", NS)}
        supported = {d.get("name") for d in self.admx.iterfind(".//p:supportedOn//p:definition", NS)}
        for element in self.admx.iter():
            for attribute in ("displayName", "explainText"):
                if element.get(attribute) is not None:
                    self.assertTrue(self.string(element.get(attribute)).strip(), f"{element.get(attribute)} is empty")
        for policy in self.policies:
            with self.subTest(policy.get("name")):
                self.assertIn(policy.find("p:parentCategory", NS).get("ref"), categories)
                self.assertIn(policy.find("p:supportedOn", NS).get("ref"), supported)
                presentation = reference(policy.get("presentation"), "presentation")
                self.assertIn(presentation, self.presentations)
                controls = {c.get("refId") for c in self.presentations[presentation]}
                self.assertEqual(controls, {e.get("id") for e in policy.find("p:elements", NS)},
                                 "the presentation does not show each element of its policy")

    def test_enumerations_are_the_dialogs_lists(self):
        lists = {"Speed": table("SpeedLabels", str), "Size": table("SizeLabels", str)}
        for enum in self.admx.iterfind(".//p:enum", NS):
            with self.subTest(enum.get("valueName")):
                items = [(self.string(i.get("displayName")), int(i.find("p:value/p:decimal", NS).get("value")))
                         for i in enum.iterfind("p:item", NS)]
                labels = lists.pop(enum.get("valueName"))
                self.assertEqual(items, [(label, index) for index, label in enumerate(labels)])
        self.assertEqual(lists, {}, "a list without its enumeration")

    def test_explanations_give_the_programs_intervals_and_sizes(self):
        explained = {p.get("name"): self.string(p.get("explainText")) for p in self.policies}
        for name, numbers in (("Speed", table("Intervals", int)), ("Size", table("CubeSizes", int))):
            with self.subTest(name):
                for n in numbers:
                    self.assertRegex(explained[name], rf"\b{n} (ms|pixels)\b")


if __name__ == "__main__":
    unittest.main()
