#!/usr/bin/env python3
"""Builds one Windows Installer package of the saver from Tessellon.wxs.

    make_msi.py --arch x64 --version 1.2.3.4 --saver x64/Tessellon.scr
                --actions x64/TessellonMsiActions.dll --icon Tessellon.ico
                --out Tessellon-1.2.3.4-x64.msi
                [--product NAME --company NAME --help-link URL]

wixl builds the tables it knows; the rows it cannot express are then set
with msibuild: the custom actions that make the saver current with
MAKECURRENT=1 and clear that choice again at the uninstall, the file's
version, the upgrade of a version that differs only in its fourth field,
and MAKECURRENT as a property an administrator may pass.

The UpgradeCode is fixed per kind; the ProductCode is derived from it and
the version, so that a version always gets the same code and another
version another one.
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
import uuid
from pathlib import Path

HERE = Path(__file__).resolve().parent
UPGRADE_CODES = {
    "x64": "{12631B0E-8E79-4ED3-AA32-8FA11881CF6D}",
    "x86": "{5E0D7A42-3C1B-4F86-9A7E-2D4B8C6F1A93}",
}
SYSTEM_FOLDER = {"x64": "System64Folder", "x86": "SystemFolder"}
# Custom action types: 1 calls a function of a library in the Binary table,
# 51 sets a property, 34 runs a program in a folder; +64 with its result
# ignored.
CALL_LIBRARY, SET_PROPERTY, RUN_PROGRAM, IGNORE_EXIT = 1, 51, 34, 64
# The upgrade of older versions: features migrated (1), the upper version
# included (512). msibuild's SQL has no arithmetic: whole values.
UPGRADE_OLDER_ATTRIBUTES = 1 + 512


def product_code(arch, version):
    """The same version of a kind gives the same code, every other version another."""
    return "{" + str(uuid.uuid5(uuid.UUID(UPGRADE_CODES[arch]), f"ProductCode {version}")).upper() + "}"


def msi_version(version):
    parts = version.split(".")
    if not 1 <= len(parts) <= 4 or not all(p.isdigit() for p in parts):
        raise SystemExit(f"make_msi.py: {version!r} is not a version of up to four numbers")
    limits = (255, 255, 65535, 65535)
    for part, limit in zip(parts, limits):
        if int(part) > limit:
            raise SystemExit(f"make_msi.py: {version}: Windows Installer takes at most {'.'.join(map(str, limits))}")
    return version


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def after_build_queries(arch, version):
    system = SYSTEM_FOLDER[arch]
    desktop = r'"HKCU\Control Panel\Desktop"'
    reg = f'"[{system}]reg.exe"'
    installing = 'NOT REMOVE~="ALL"'
    full_uninstall = 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
    still_ours = "CURRENTSAVER AND (CURRENTSAVER~=SAVERSHORT OR CURRENTSAVER~=SAVERLONG)"
    actions = [
        # Once the file is in place (after the installation's script has run):
        # its short name, as the setup writes it, and its full one.
        ("InstalledSaverShortPath", SET_PROPERTY, "SAVERSHORT", "[!Saver]", installing, 6610),
        ("InstalledSaverLongPath", SET_PROPERTY, "SAVERLONG", "[#Saver]", installing, 6611),
        # MAKECURRENT=1 makes it current for the user who installs; an upgrade
        # keeps it current where it was (CURRENTSAVER is read before the older
        # version goes). The installer keeps no record of these values, so that
        # neither an upgrade nor a repair takes the choice away.
        ("MakeSaverCurrent", RUN_PROGRAM + IGNORE_EXIT, system,
         f'{reg} add {desktop} /v SCRNSAVE.EXE /t REG_SZ /d "[SAVERSHORT]" /f',
         f"{installing} AND (MAKECURRENT=1 OR (WIX_UPGRADE_DETECTED AND {still_ours}))", 6620),
        # The saver switched on, and the running session told (as the setup does).
        ("MakeSaverActive", CALL_LIBRARY + IGNORE_EXIT, "SaverActions", "MakeSaverActive",
         f"{installing} AND MAKECURRENT=1", 6630),
        # The uninstall (not an upgrade's, where Windows Installer says so):
        # the two names the choice may hold, while the file is there to ask,
        # and once the uninstall has succeeded the choice goes if it still
        # names this saver.
        ("SaverShortPath", SET_PROPERTY, "SAVERSHORT", "[!Saver]", full_uninstall, 1010),
        ("SaverLongPath", SET_PROPERTY, "SAVERLONG", "[#Saver]", full_uninstall, 1011),
        ("ClearCurrentSaver", RUN_PROGRAM + IGNORE_EXIT, system,
         f"{reg} delete {desktop} /v SCRNSAVE.EXE /f", f"{full_uninstall} AND {still_ours}", 6700),
    ]
    queries = [
        # The saver's version block holds the build's version: the file is a
        # versioned one, replaced by the installer's rules for versioned files.
        f"UPDATE `File` SET `Version` = {quote(version)} WHERE `File` = 'Saver'",
        "DELETE FROM `MsiFileHash` WHERE `File_` = 'Saver'",
        # Windows Installer compares three fields of a version: a release that
        # changes only the fourth must still replace the one installed.
        # (Attributes belong to the table's key: the row is made anew.)
        "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'",
        "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
        f"VALUES ({quote(UPGRADE_CODES[arch])}, {quote(version)}, {UPGRADE_OLDER_ATTRIBUTES}, 'WIX_UPGRADE_DETECTED')",
        "UPDATE `Property` SET `Value` = 'MAKECURRENT;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' "
        "WHERE `Property` = 'SecureCustomProperties'",
    ]
    for name, kind, source, target, condition, sequence in actions:
        queries.append("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                       f"VALUES ({quote(name)}, {kind}, {quote(source)}, {quote(target)})")
        queries.append("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
                       f"VALUES ({quote(name)}, {quote(condition)}, {sequence})")
    return queries


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", choices=sorted(UPGRADE_CODES), required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--saver", type=Path, required=True, help="the build of Tessellon.scr of that kind")
    parser.add_argument("--actions", type=Path, required=True, help="TessellonMsiActions.dll of that kind")
    parser.add_argument("--icon", type=Path, required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--product", default="Tessellon")
    parser.add_argument("--company", default="Tessellon Project")
    parser.add_argument("--help-link", default="https://tessellon.example.org/")
    args = parser.parse_args()
    version = msi_version(args.version)

    with tempfile.TemporaryDirectory(prefix="make-msi-") as work:
        work = Path(work)
        # wixl takes its sources by names relative to the folder it runs in.
        shutil.copy(HERE / "Tessellon.wxs", work / "Tessellon.wxs")
        shutil.copy(args.saver, work / "saver.scr")
        shutil.copy(args.icon, work / "saver.ico")
        shutil.copy(args.actions, work / "actions.dll")
        defines = {"Arch": args.arch, "Version": version, "ProductCode": product_code(args.arch, version),
                   "UpgradeCode": UPGRADE_CODES[args.arch], "Saver": "saver.scr", "Icon": "saver.ico",
                   "Actions": "actions.dll",
                   "Product": args.product, "Company": args.company, "HelpLink": args.help_link}
        command = ["wixl", "-a", args.arch, "-o", "package.msi", "Tessellon.wxs"]
        for key, value in defines.items():
            command[1:1] = ["-D", f"{key}={value}"]
        built = subprocess.run(command, cwd=work, capture_output=True, text=True)
        # wixl reports some faults only as warnings and still writes a file.
        if built.returncode != 0 or "CRITICAL" in built.stderr or "WARNING" in built.stderr:
            sys.stderr.write(built.stdout + built.stderr)
            raise SystemExit(f"make_msi.py: wixl failed on {args.arch} {version}")
        for query in after_build_queries(args.arch, version):
            subprocess.run(["msibuild", "package.msi", "-q", query], cwd=work, check=True)
        args.out.parent.mkdir(parents=True, exist_ok=True)
        shutil.move(work / "package.msi", args.out)


if __name__ == "__main__":
    main()
