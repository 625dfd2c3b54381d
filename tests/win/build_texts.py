"""A build whose texts hold a quote, a backslash, an ampersand and characters
beyond ASCII: the resources and the program's constants carry each text
exactly as given. Configures a second tree of the project with such texts,
builds only its resources, reads string 1 and the version block back from
them, and prints the program's constants through a small host program.

  build_texts.py SOURCE_DIR WORK_DIR CMAKE GENERATOR TOOLCHAIN_FILE WINDRES
"""
import shutil
import struct
import subprocess
import sys
from pathlib import Path

COMPANY = 'Q "Quote" \\Back\\ & Sons \u00a9'
TEXTS = {
    "TESSELLON_COMPANY_NAME": COMPANY,
    "TESSELLON_LEGAL_COPYRIGHT": 'Copyright \u00a9 2026 "Q" C:\\ & \u20ac ??=',
    "TESSELLON_CREDIT_LINE": "",  # the default: "by " and the maker's name
    "TESSELLON_LINK_TEXT": 'a "b" \\c & \u00a9',
    "TESSELLON_LINK_URL": 'https://example.org/?q="x"&y=\\\u00a9',
}
CREDIT = "by " + COMPANY


def run(*command, **kw):
    result = subprocess.run([str(c) for c in command], capture_output=True, text=True, **kw)
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def resources(res):
    """(type, name, data) of each entry of a .res file; ids as numbers, names as text."""
    def ident(at):
        if struct.unpack_from("<H", res, at)[0] == 0xFFFF:
            return struct.unpack_from("<H", res, at + 2)[0], at + 4
        end = at
        while struct.unpack_from("<H", res, end)[0]:
            end += 2
        return res[at:end].decode("utf-16-le"), end + 2

    at, entries = 0, []
    while at + 8 <= len(res):
        data_size, header_size = struct.unpack_from("<II", res, at)
        kind, after = ident(at + 8)
        name, _ = ident(after)
        entries.append((kind, name, res[at + header_size:at + header_size + data_size]))
        at = (at + header_size + data_size + 3) & ~3
    return entries


def version_strings(block):
    """The version block's StringFileInfo entries: {key: text}."""
    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = at + 6
        while struct.unpack_from("<H", block, end)[0]:
            end += 2
        key = block[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        text = block[value_at:value_at + value_bytes].decode("utf-16-le").rstrip("\0") if kind == 1 else None
        children, child = [], (value_at + value_bytes + 3) & ~3
        while child < at + length:
            children.append(node(child))
            child = (child + struct.unpack_from("<H", block, child)[0] + 3) & ~3
        return key, text, children

    _, _, top = node(0)
    (info,) = [c for c in top if c[0] == "StringFileInfo"]
    (table,) = info[2]
    return {key: text for key, text, _ in table[2]}


def main():
    source, work, cmake, generator, toolchain, windres = sys.argv[1:7]
    work = Path(work)
    shutil.rmtree(work, ignore_errors=True)
    run(cmake, "-S", source, "-B", work, "-G", generator, f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
        "-DCMAKE_BUILD_TYPE=Release", *(f"-D{name}={value}" for name, value in TEXTS.items()))
    run(cmake, "--build", work, "--target", "tessellon_resources")
    (obj,) = work.glob("resources/**/Tessellon.rc.res")  # a COFF object, whatever its name
    res_path = work / "Tessellon.res"
    run(windres, "-J", "coff", "-O", "res", obj, res_path)
    entries = resources(res_path.read_bytes())
    failures = []

    def expect(what, actual, expected):
        if actual != expected:
            failures.append(f"{what}: {actual!r}, expected {expected!r}")

    # String 1: the first of block 1 (strings 0 to 15), each a length and UTF-16.
    (block,) = [data for kind, name, data in entries if kind == 6 and name == 1]
    at, strings = 0, []
    while at < len(block):
        (length,) = struct.unpack_from("<H", block, at)
        strings.append(block[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
        at += 2 + 2 * length
    expect("string 1", strings[1], "Tessellon")

    (version,) = [data for kind, name, data in entries if kind == 16]
    table = version_strings(version)
    expect("CompanyName", table.get("CompanyName"), TEXTS["TESSELLON_COMPANY_NAME"])
    expect("LegalCopyright", table.get("LegalCopyright"), TEXTS["TESSELLON_LEGAL_COPYRIGHT"])
    expect("ProductName", table.get("ProductName"), "Tessellon")
    expect("FileDescription", table.get("FileDescription"), "Tessellon")

    # The constants the program keeps in code page 1252 bytes.
    dump = work / "texts_dump"
    program = """#include <cstdio>
#include <initializer_list>
#include "Product.h"
int main() {
  for (const char* text : {tessellon::ProductName, tessellon::SettingsKey, tessellon::CreditLine,
                           tessellon::LinkText, tessellon::LinkUrl, tessellon::CompanyName,
                           tessellon::LegalCopyright}) {
    for (const char* c = text; *c; ++c) std::printf("%02x", static_cast<unsigned char>(*c));
    std::printf("\\n");
  }
  for (const wchar_t* text : {tessellon::ProductNameW, tessellon::CreditLineW, tessellon::LinkTextW,
                              tessellon::LinkUrlW}) {
    for (const wchar_t* c = text; *c; ++c) std::printf("%04x", static_cast<unsigned>(*c));
    std::printf("\\n");
  }
}
"""
    compiler = shutil.which("c++") or shutil.which("g++")
    run(compiler, "-std=c++20", "-Wall", "-Werror", f"-I{work / 'generated'}", f"-I{Path(source) / 'src' / 'core'}",
        "-x", "c++", "-", "-o", dump, input=program)
    lines = run(dump).splitlines()
    shown = [bytes.fromhex(line).decode("cp1252") for line in lines[:7]]
    expect("program texts", shown, ["Tessellon", "Software\\Tessellon", CREDIT, TEXTS["TESSELLON_LINK_TEXT"],
                                    TEXTS["TESSELLON_LINK_URL"], COMPANY, TEXTS["TESSELLON_LEGAL_COPYRIGHT"]])
    # The same texts for the *W calls, one code unit in four digits (no text
    # of code page 1252 lies beyond the BMP).
    wide = [bytes.fromhex(line).decode("utf-16-be") for line in lines[7:]]
    expect("wide program texts", wide, ["Tessellon", CREDIT, TEXTS["TESSELLON_LINK_TEXT"], TEXTS["TESSELLON_LINK_URL"]])

    # A text that code page 1252 cannot hold is refused when the tree is configured.
    refused = subprocess.run([cmake, "-S", source, "-B", work, "-DTESSELLON_LINK_TEXT=\u0416"],
                             capture_output=True, text=True)
    if refused.returncode == 0 or "code page 1252" not in refused.stderr:
        failures.append(f"a text outside code page 1252 was not refused:\n{refused.stderr}")

    if failures:
        sys.exit("\n".join(failures))
    print("build texts: ok")


if __name__ == "__main__":
    main()
