#!/usr/bin/env python3
"""Writes the winget manifest of the setup file: its three files (version,
installer, default locale) into one folder.

  winget.py --out DIR --setup FILE --version V --product NAME --publisher NAME
            --url FOLDER_ADDRESS --home ADDRESS --copyright TEXT --notes FILE

The installer's address is the folder address and the setup file's name. The
release notes are the block of the notes file under the line that names the
version. The setup's Uninstall entry is named by the product, so that name
is the product code winget matches installed copies by.
"""
import argparse
import hashlib
import json
import re
import sys
from pathlib import Path

MANIFEST_VERSION = "1.6.0"
LOCALE = "en-US"
SHORT_DESCRIPTION = "Screen saver that lays a grid of coloured cubes over the desktop"
DESCRIPTION = ("{product} covers every monitor with a snapshot of your desktop and then, one cell per tick, "
               "lays a grid of coloured cubes over it. The setup holds the 32-bit and the 64-bit build and "
               "installs the one that fits the system.")


def scalar(value):
    """A YAML scalar: JSON's double-quoted strings are YAML's too."""
    return json.dumps(value, ensure_ascii=False)


def block(value, indent="  "):
    """A multi-line YAML text, kept as written."""
    return "|-\n" + "\n".join(indent + line if line else "" for line in value.splitlines())


def identifier(text):
    """A winget identifier part: letters and digits only."""
    part = re.sub(r"[^A-Za-z0-9]", "", text)
    if not part:
        raise SystemExit(f"winget.py: {text!r} gives no identifier")
    return part


def release_notes(path, version):
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    for i, line in enumerate(lines):
        if line.strip() == version:
            notes = []
            for following in lines[i + 1:]:
                if following and not following[0].isspace():
                    break
                notes.append(following)
            text = "\n".join(notes).strip("\n")
            # The block's common indent goes.
            indent = min((len(l) - len(l.lstrip()) for l in text.splitlines() if l.strip()), default=0)
            text = "\n".join(l[indent:] for l in text.splitlines())
            if text.strip():
                return text
    raise SystemExit(f"winget.py: {path} has no notes for {version} (a line '{version}' and indented lines below)")


def main():
    parser = argparse.ArgumentParser()
    for name in ("out", "setup", "version", "product", "publisher", "url", "home", "copyright", "notes"):
        parser.add_argument(f"--{name}", required=True)
    a = parser.parse_args()

    setup = Path(a.setup)
    sha256 = hashlib.sha256(setup.read_bytes()).hexdigest().upper()
    package = f"{identifier(a.publisher)}.{identifier(a.product)}"
    address = a.url.rstrip("/") + "/" + setup.name
    head = f"PackageIdentifier: {package}\nPackageVersion: {scalar(a.version)}\n"
    tail = f"ManifestVersion: {MANIFEST_VERSION}\n"

    version = head + f"DefaultLocale: {LOCALE}\nManifestType: version\n" + tail
    installers = "".join(f"  - Architecture: {arch}\n    InstallerUrl: {scalar(address)}\n"
                         f"    InstallerSha256: {sha256}\n" for arch in ("x64", "x86"))
    installer = (head + "InstallerType: nullsoft\nScope: machine\n"
                 "InstallModes:\n  - interactive\n  - silent\n  - silentWithProgress\n"
                 "InstallerSwitches:\n  Silent: /S\n  SilentWithProgress: /S\n"
                 "UpgradeBehavior: install\nElevationRequirement: elevatesSelf\n"
                 f"ProductCode: {scalar(a.product)}\n"
                 f"AppsAndFeaturesEntries:\n  - DisplayName: {scalar(a.product)}\n"
                 f"    Publisher: {scalar(a.publisher)}\n    DisplayVersion: {scalar(a.version)}\n"
                 f"    ProductCode: {scalar(a.product)}\n"
                 f"Installers:\n{installers}ManifestType: installer\n" + tail)
    locale = (head + f"PackageLocale: {LOCALE}\nPublisher: {scalar(a.publisher)}\nPublisherUrl: {scalar(a.home)}\n"
              f"PackageName: {scalar(a.product)}\nPackageUrl: {scalar(a.home)}\nLicense: MIT\n"
              f"Copyright: {scalar(a.copyright)}\nShortDescription: {scalar(SHORT_DESCRIPTION)}\n"
              f"Description: {scalar(DESCRIPTION.format(product=a.product))}\n"
              "Tags:\n  - screensaver\n  - screen-saver\n"
              f"ReleaseNotes: {block(release_notes(a.notes, a.version))}\n"
              "ManifestType: defaultLocale\n" + tail)

    out = Path(a.out)
    out.mkdir(parents=True, exist_ok=True)
    for suffix, text in (("", version), (".installer", installer), (f".locale.{LOCALE}", locale)):
        (out / f"{package}{suffix}.yaml").write_text(text, encoding="utf-8")


if __name__ == "__main__":
    sys.exit(main())
