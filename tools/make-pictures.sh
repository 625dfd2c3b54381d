#!/usr/bin/env bash
# Makes the README's pictures in docs/ from the real program, under Wine on a
# virtual display of its own:
#   docs/saver.png   the full-screen saver a few seconds in, several cells shown
#   docs/dialog.png  the configuration dialog
# and, with tessellon-render from a native release build, without Wine:
#   docs/saver.webp        the saver moving: sweeps, a flood, the shifted grid
#   docs/saver-poster.png  one frame of it, where WebP cannot be shown
#
#   tools/make-pictures.sh [--build-dir DIR] [--moving-only]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

build="$repo/build/win32"
moving_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --moving-only) moving_only=1; shift ;;
    *) echo "make-pictures.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

# --- The moving picture (tessellon-render) ---
# Over the same desktop, at 640 x 480 with Regular cubes (10 a sweep),
# "Fast" sped up to 40 steps a second: 101 sweeps, the flood and eight sweeps
# of the shifted grid, about 27 s.
make_moving_picture() {
  cmake --preset release >/dev/null
  cmake --build --preset release --target tessellon-render >/dev/null
  local render="$repo/build/release/src/render/tessellon-render" work
  work=$(mktemp -d)
  tools/desktop-picture.sh "$work/desktop.bmp" 1024 768
  convert "$work/desktop.bmp" -strip "$work/desktop.png"
  local choices=(-geometry 640x480 -speed fast -size regular -seed 2026)
  "$render" "$work/desktop.png" "${choices[@]}" -steps 1090 -fps 40 -o docs/saver.webp
  # The poster: six sweeps in, the desktop still showing between the cubes.
  "$render" "$work/desktop.png" "${choices[@]}" -steps 60 -every 60 -o "$work/frames"
  cp "$work/frames/frame-000060.png" docs/saver-poster.png
  rm -rf "$work"
  echo "make-pictures.sh: docs/saver.webp ($(stat -c %s docs/saver.webp) bytes), docs/saver-poster.png"
}
mkdir -p docs
make_moving_picture
[ "$moving_only" = 1 ] && exit 0
# --- end of the moving picture ---

tools/build-windows.sh "$build" Tessellon probe wineprefix
cmake --build "$build" --target dialog_host >/dev/null
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A desktop to cover: a gradient with two windows on it, shown by the probe
# under the saver.
tools/desktop-picture.sh "$work/desktop.bmp" 1024 768

# In a Wine session on a virtual display of its own: the saver, "Fast",
# "Regular" cubes, photographed once a dozen cells are down; then the
# configuration dialog, showing stored "Slow" and "All of the Above", cut out
# of the screen at its own rectangle.
tests/support/serve.py wine --build "$build" -- \
  python3 - "$work/saver.ppm" "Z:${work//\//\\}\\desktop.bmp" "$work/dialog.ppm" <<'EOF'
import os
import sys

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "e2e"))
import harness as h
import dialog_view

h.no_saver_running()
h.set_settings(Speed=0, Size=1)
try:
    h.mouse_to(512, 384)
    with h.desktop_pattern(wallpaper=sys.argv[2]):
        desktop = h.screenshot()
        saver = h.start("/s")
        h.wait_for(h.covering_window, "the saver window")

        def enough_cells():
            shot = h.screenshot()
            return shot if h.cells(shot, desktop, 68, 12) else None

        h.wait_for(enough_cells, "a dozen cells", timeout=60).save(sys.argv[1])
        h.key("space")
        saver.wait()
finally:
    h.clear_settings()

h.no_saver_running()
h.set_settings(Speed=2, Size=3)
try:
    h.mouse_to(1020, 760)  # the pointer off the picture
    with h.start() as dialog:
        d = dialog_view.wait_dialog()
        left, top, right, bottom = d.form["rect"]
        shot = h.screenshot()
        rows = [shot.data[3 * (y * shot.width + left):3 * (y * shot.width + right)] for y in range(top, bottom)]
        h.Image(right - left, bottom - top, b"".join(rows)).save(sys.argv[3])
        h.post_close(format(d.form["hwnd"], "x"))
        dialog.wait()
finally:
    h.clear_settings()
EOF
convert "$work/saver.ppm" -resize '800x800>' -strip docs/saver.png
echo "make-pictures.sh: docs/saver.png"
convert "$work/dialog.ppm" -strip docs/dialog.png
echo "make-pictures.sh: docs/dialog.png"
