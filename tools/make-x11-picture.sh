#!/usr/bin/env bash
# Makes docs/x11.png, the README's picture of the X11 module: the module
# (optimised build) full screen at Speed fast over a desktop with two windows
# on it, on a virtual display of its own, photographed once a dozen cells are
# down.
#
#   tools/make-x11-picture.sh [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    *) echo "make-x11-picture.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
tools/build-x11.sh "$build"
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A desktop to cover: the gradient with two windows that the Windows pictures
# use, shown by the tests' host window.
tools/desktop-picture.sh "$work/desktop.bmp"
convert "$work/desktop.bmp" -depth 8 "ppm:$work/desktop.ppm"

TESSELLON_X11_BUILD="$build" python3 - "$work/desktop.ppm" "$work/x11.ppm" <<'PY'
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "x11"))
import xharness as x

x.Xvfb("1024x768x24").use()
host = subprocess.Popen([str(x.HOST), "0", "0", "1024", "768", sys.argv[1]], stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE)
host.stdout.readline()
desktop = x.desktop_shown()
module = x.Module("-fullscreen", "-speed", "fast", "-size", "regular")
shot = x.wait_for(lambda: (lambda s: s if x.cells(s, desktop, 68, 12) else None)(x.screenshot()), "a dozen cells",
                  timeout=60)
shot.save(sys.argv[2])
module.terminate()
host.stdin.close()
host.wait(30)
PY
convert "$work/x11.ppm" -resize '800x800>' -strip docs/x11.png
echo "make-x11-picture.sh: docs/x11.png"
