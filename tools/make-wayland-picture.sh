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
cmake --build "$build" --target tessellon-wayland wayland_pointer >/dev/null
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools/desktop-picture.sh "$work/desktop.bmp"
convert "$work/desktop.bmp" "$work/desktop.png"

TESSELLON_WAYLAND_BUILD="$build" python3 - "$work/desktop.png" "$work/wayland.ppm" <<'PY'
import os
import sys

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "wayland"))
sys.path.insert(0, os.path.join(os.getcwd(), "tests", "support"))
import wharness as w
from compositors import Sway

with Sway() as sway:
    desktop = sway.show_desktop("HEADLESS-1", 1024, 768, picture=sys.argv[1])
    module = w.Module(sway, "-speed", "fast", "-size", "regular")
    shot = w.wait_for(lambda: (lambda s: s if w.cells(s, desktop, 68, 12) else None)(sway.grab("HEADLESS-1")),
                      "a dozen cells", timeout=60)
    shot.save(sys.argv[2])
    module.terminate()
PY
convert "$work/wayland.ppm" -resize '800x800>' -strip docs/wayland.png
echo "make-wayland-picture.sh: docs/wayland.png"
