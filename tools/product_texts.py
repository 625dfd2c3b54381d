#!/usr/bin/env python3
"""Writes the header that carries the product's name and the maker's texts
into the program and the resource script, from the build's UTF-8 values:

  product_texts.py OUT.h [--nsis=OUT.nsh] NAME=VALUE...

NAME is one of PRODUCT_NAME COMPANY_NAME LEGAL_COPYRIGHT CREDIT_LINE LINK_TEXT
LINK_URL. Every text is stored in Windows code page 1252, the code page of the
version block's translation and of the program's *A calls, and written as
octal escapes so that no compiler reads it in a code page of its own. The texts
that reach the screen or the shell are also written in UTF-16 (wide literals,
everything beyond ASCII as universal character names), for the program's *W
calls, so that they show right whatever the system's ANSI code page. The C++
part defines the constants of Product.h; the part for the resource compiler
(RC_INVOKED) defines TESSELLON_RC_<NAME>. The file is rewritten only when its
text changes, so an unchanged configure rebuilds nothing. With --nsis, the
same texts, checked the same way, are also written for the installer script
in UTF-8: TESSELLON_<NAME> for its strings and TESSELLON_VI_<NAME> for its
version block, which reads $ as it is but $\r, $\n, $\t and $\" as escapes
(so a text holding "$\" is refused).
"""
import re
import sys
from pathlib import Path

NAMES = ("PRODUCT_NAME", "COMPANY_NAME", "LEGAL_COPYRIGHT", "CREDIT_LINE", "LINK_TEXT", "LINK_URL")
CODE_PAGE = "cp1252"
URL_LIMIT = 512
SHOWN = ("PRODUCT_NAME", "CREDIT_LINE", "LINK_TEXT", "LINK_URL")  # on the screen or to the shell  # the shell call's buffer holds 512 characters and the zero


def fail(message):
    sys.exit(f"product_texts.py: {message}")


def encoded(name, text):
    try:
        data = text.encode(CODE_PAGE)
    except UnicodeEncodeError as e:
        fail(f"TESSELLON_{name} {text!r}: {text[e.start]!r} has no place in Windows code page 1252")
    if any(b < 0x20 or b == 0x7F for b in data):
        fail(f"TESSELLON_{name} {text!r}: control characters are not allowed")
    return data


def escaped(data, quote):
    """A string literal's inside: printable ASCII as it is, everything else octal."""
    out = []
    for b in data:
        c = chr(b)
        if c == '"':
            out.append(quote)
        elif c == "\\":
            out.append("\\\\")
        elif 0x20 <= b < 0x7F and c != "?":  # no trigraph can form
            out.append(c)
        else:
            out.append(f"\\{b:03o}")
    return "".join(out)


def nsis_string(text):
    """An installer-script string's inside: $ and the quote escaped as the script wants them."""
    return text.replace("$", "$$").replace('"', '$\\"')


def nsis_version_string(name, text):
    """A version-block value's inside: only the quote is escaped, and $ stays itself."""
    if "$\\" in text:
        fail(f"TESSELLON_{name} {text!r}: the installer's version block cannot hold '$\\'")
    return text.replace('"', '$\\"')


def write_if_changed(out, text, encoding):
    if not out.exists() or out.read_text(encoding=encoding, errors="replace") != text:
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(text, encoding=encoding)


def wide_escaped(text):
    """A wide string literal's inside: printable ASCII as it is, everything else \\u."""
    out = []
    for c in text:
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= ord(c) < 0x7F and c != "?":
            out.append(c)
        else:
            out.append(f"\\u{ord(c):04x}")  # code page 1252 holds nothing beyond the BMP, and no control
    return "".join(out)


def main():
    if len(sys.argv) < 2:
        fail("usage: product_texts.py OUT.h [--nsis=OUT.nsh] NAME=VALUE...")
    out = Path(sys.argv[1])
    nsis_out = None
    values = {}
    for argument in sys.argv[2:]:
        if argument.startswith("--nsis="):
            nsis_out = Path(argument[len("--nsis="):])
            continue
        name, sep, value = argument.partition("=")
        if not sep or name not in NAMES:
            fail(f"unknown text {argument!r}")
        values[name] = value
    missing = [n for n in NAMES if n not in values]
    if missing:
        fail("missing " + ", ".join(missing))

    # The product name is also the mutex's name, the registry key's leaf and
    # the manifest's assembly name: keep it to what all three accept.
    product = values["PRODUCT_NAME"]
    if not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._-]{0,63}", product):
        fail(f"TESSELLON_PRODUCT_NAME {product!r}: use 1 to 64 letters, digits, '.', '_' or '-', "
             "starting with a letter or digit")
    data = {name: encoded(name, values[name]) for name in NAMES}
    if len(data["LINK_URL"]) > URL_LIMIT:
        fail(f"TESSELLON_LINK_URL is {len(data['LINK_URL'])} bytes long; the shell call takes at most {URL_LIMIT}")
    data["SETTINGS_KEY"] = b"Software\\" + data["PRODUCT_NAME"]
    data["POLICY_KEY"] = b"Software\\Policies\\" + data["PRODUCT_NAME"]

    constants = (("ProductName", "PRODUCT_NAME"), ("SettingsKey", "SETTINGS_KEY"), ("PolicyKey", "POLICY_KEY"),
                 ("CompanyName", "COMPANY_NAME"),
                 ("LegalCopyright", "LEGAL_COPYRIGHT"), ("CreditLine", "CREDIT_LINE"), ("LinkText", "LINK_TEXT"),
                 ("LinkUrl", "LINK_URL"))
    lines = [
        "// Generated by tools/product_texts.py from the build's texts; do not edit.",
        "// Windows code page 1252, written as octal escapes; the *W texts in UTF-16.",
        "#pragma once",
        "#ifdef RC_INVOKED",
        *(f'#define TESSELLON_RC_{name} "{escaped(data[name], chr(34) * 2)}"' for name in NAMES),
        "#else",
        "namespace tessellon {",
        *(f'inline constexpr char {constant}[] = "{escaped(data[name], chr(92) + chr(34))}";'
          for constant, name in constants),
        *(f'inline constexpr wchar_t {constant}W[] = L"{wide_escaped(data[name].decode(CODE_PAGE))}";'
          for constant, name in constants if name in SHOWN),
        "}  // namespace tessellon",
        "#endif",
        "",
    ]
    # Every text is checked before anything is written.
    nsis = ["; Generated by tools/product_texts.py from the build's texts; do not edit.",
            *(f'!define TESSELLON_{name} "{nsis_string(values[name])}"' for name in NAMES),
            *(f'!define TESSELLON_VI_{name} "{nsis_version_string(name, values[name])}"' for name in NAMES), ""]
    write_if_changed(out, "\n".join(lines), "ascii")
    if nsis_out:
        write_if_changed(nsis_out, "\ufeff" + "\n".join(nsis), "utf-8")


if __name__ == "__main__":
    main()
