#!/usr/bin/env python3
"""Writes the text of the setup's licence page: the project's licence, then,
after a blank line, each further file that exists (the third-party notices),
in UTF-8 with a byte-order mark and Windows line ends, as the page reads it.

  licence_text.py OUT LICENSE [NOTICES...]
"""
import sys
from pathlib import Path


def main(out, licence, *more):
    parts = [Path(licence).read_text(encoding="utf-8")]
    parts += [Path(p).read_text(encoding="utf-8") for p in more if Path(p).is_file()]
    text = "\n".join(part.rstrip("\n") + "\n" for part in parts)
    data = ("\ufeff" + text.replace("\r\n", "\n").replace("\n", "\r\n")).encode("utf-8")
    out = Path(out)
    out.parent.mkdir(parents=True, exist_ok=True)
    if not out.exists() or out.read_bytes() != data:
        out.write_bytes(data)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
