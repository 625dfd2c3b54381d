#!/usr/bin/env bash
# Makes docs/wayland.png, the README's picture of the Wayland module: the
# module (optimised build) at Speed fast on a headless sway's 1024 x 768
# output over a desktop with two windows on it, photographed with grim once a
# dozen cells are down.
#
#   tools/make-wayland-picture.sh [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    *) echo "make-wayland-picture.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
tools/setup.sh >/dev/null
if [ "$build" = build/release ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target tessellon-wayland >/dev/null
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools/desktop-picture.sh "$work/desktop.bmp"
convert "$work/desktop.bmp" "$work/desktop.png"

# On the compositor, as its user: the desktop as shown, then the module until
# a dozen cells are down; the picture comes back on stdout.
tests/support/serve.py sway --mode 1024x768 --desktop "$work/desktop.png" -- \
  python3 - "$build/src/wayland/tessellon-wayland" >"$work/wayland.ppm" <<'PY'
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "support"))
from compositors import image_from_ppm
from conditions import wait_for
from picture import cells


def grab():
    """The output's picture: (its PPM bytes, the Image)."""
    ppm = subprocess.run(["grim", "-t", "ppm", "-o", "HEADLESS-1", "-"], check=True, capture_output=True).stdout
    return ppm, image_from_ppm(ppm)


_, desktop = grab()
module = subprocess.Popen([sys.argv[1], "-speed", "fast", "-size", "regular"], stdin=subprocess.DEVNULL)
try:
    ppm = wait_for(lambda: (lambda p, s: p if cells(s, desktop, 68, 12) else None)(*grab()), "a dozen cells",
                   timeout=60)
    sys.stdout.buffer.write(ppm)
finally:
    module.terminate()
    module.wait()
PY
convert "$work/wayland.ppm" -resize '800x800>' -strip docs/wayland.png
echo "make-wayland-picture.sh: docs/wayland.png"
