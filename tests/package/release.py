"""Helpers for the release files' tests.

Environment (set by ctest in the package preset):
  TESSELLON_DIST     the folder tools/package.sh fills (dist/)
  TESSELLON_VERSION  the project's version
  TESSELLON_PRODUCT_NAME, TESSELLON_COMPANY_NAME  the build's texts

What is here: the file names (SETUP, ZIP, MSI, ADMX, ADML, deb()), and readers of a Windows
image's machine and version block.
"""
import os
import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "x11"))
sys.path.insert(0, str(HERE.parent / "e2e"))

DIST = Path(os.environ.get("TESSELLON_DIST", HERE.parents[1] / "dist"))
VERSION = os.environ["TESSELLON_VERSION"]
PRODUCT = os.environ.get("TESSELLON_PRODUCT_NAME", "Tessellon")
COMPANY = os.environ.get("TESSELLON_COMPANY_NAME", "Tessellon Project")
SETUP = DIST / f"{PRODUCT}-{VERSION}-setup.exe"
ZIP = DIST / f"{PRODUCT}-{VERSION}-windows.zip"
# The Windows Installer packages (kind x64 or x86) and the administrative templates.
MSI = {kind: DIST / f"{PRODUCT}-{VERSION}-{kind}.msi" for kind in ("x64", "x86")}
ADMX = DIST / f"{PRODUCT}.admx"
ADML = DIST / "en-US" / f"{PRODUCT}.adml"

I386, AMD64 = 0x014C, 0x8664
RT_VERSION = 16


def deb():
    """The one Debian package of this version in dist/."""
    found = sorted(DIST.glob(f"tessellon_{VERSION}-*_*.deb"))
    if len(found) != 1:
        raise AssertionError(f"expected one tessellon_{VERSION}-*.deb in {DIST}, found {found}")
    return found[0]


def _headers(image):
    if image[:2] != b"MZ":
        raise AssertionError("not a Windows image (no MZ header)")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise AssertionError("not a PE image")
    machine, sections, _, _, _, optional_size = struct.unpack_from("<HHIIIH", image, pe + 4)
    return pe, machine, sections, optional_size


def machine(image):
    """The processor a PE image (bytes) is built for."""
    return _headers(image)[1]


def version_block(image):
    """The version resource of a PE image: (file version as 4 numbers, {key: text})."""
    pe, _, count, optional_size = _headers(image)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)  # the resource directory
    table = optional + optional_size
    for i in range(count):
        size, address, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        if address <= rva < address + max(size, raw_size):
            base, delta = raw + (rva - address), raw - address
            break
    else:
        raise AssertionError("no resource section")

    def entries(offset):
        named, ids = struct.unpack_from("<HH", image, base + offset + 12)
        for k in range(named + ids):
            yield struct.unpack_from("<II", image, base + offset + 16 + 8 * k)

    def first_leaf(offset):
        while True:
            _, target = next(entries(offset))
            if not target & 0x80000000:
                data_rva, data_size = struct.unpack_from("<II", image, base + target)
                return image[data_rva + delta:data_rva + delta + data_size]
            offset = target & 0x7FFFFFFF

    for ident, target in entries(0):
        if ident == RT_VERSION:
            return _parse_version(first_leaf(target & 0x7FFFFFFF))
    raise AssertionError("no version resource")


def _parse_version(data):
    """VS_VERSIONINFO: nodes of (length, value length, type, UTF-16 key, value, children), 32-bit aligned."""
    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end = at + 6
        while data[end:end + 2] != b"\0\0":
            end += 2
        value = (end + 2 + 3) & ~3
        size = value_length * 2 if kind == 1 else value_length
        return data[at + 6:end].decode("utf-16-le"), at + length, value, size, (value + size + 3) & ~3

    def children(at):
        _, end, _, _, child = node(at)
        while child < end:
            yield child
            child = (node(child)[1] + 3) & ~3

    key, _, value, _, _ = node(0)
    if key != "VS_VERSION_INFO":
        raise AssertionError(f"the version resource starts with {key!r}")
    ms, ls = struct.unpack_from("<II", data, value + 8)
    strings = {}
    for info in children(0):
        if node(info)[0] == "StringFileInfo":
            for table in children(info):
                for string in children(table):
                    key, _, value, size, _ = node(string)
                    strings[key] = data[value:value + size].decode("utf-16-le").rstrip("\0")
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), strings


# --- The lean files, the notices, the signatures and the winget manifest ---
DEBUG_ZIP = DIST / f"{PRODUCT}-{VERSION}-debug.zip"
WINGET = DIST / "winget"
BUILDS = {"x86": Path(os.environ.get("TESSELLON_WIN32_BUILD", HERE.parents[1] / "build" / "win32")),
          "x64": Path(os.environ.get("TESSELLON_WIN64_BUILD", HERE.parents[1] / "build" / "win64"))}
NOTICES = HERE.parents[1] / "packaging" / "THIRD-PARTY-NOTICES.txt"


def sections(image):
    """A PE or COFF image's sections as {name: contents}; long names through the string table."""
    pe, _, count, optional_size = _headers(image)
    symbols, symbol_count = struct.unpack_from("<II", image, pe + 12)
    strings = symbols + 18 * symbol_count
    table = pe + 24 + optional_size
    found = {}
    for i in range(count):
        raw_name, virtual_size, _, raw_size, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
        name = raw_name.rstrip(b"\0").decode()
        if name.startswith("/"):
            at = strings + int(name[1:])
            name = image[at:image.index(b"\0", at)].decode()
        size = min(virtual_size, raw_size) if virtual_size else raw_size
        found[name] = image[raw:raw + size]
    return found
