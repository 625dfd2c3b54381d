#!/usr/bin/env bash
# Draws a desktop to put under the saver on a virtual display: a blue gradient
# with two windows and a taskbar, in proportion to the screen's size.
#   tools/desktop-picture.sh OUT.bmp [WIDTH HEIGHT]   (default 1024 768)
set -euo pipefail
out=$1
w=${2:-1024}
h=${3:-768}
case "$w$h" in *[!0-9]*|"") echo "desktop-picture.sh: WIDTH and HEIGHT are whole numbers" >&2; exit 2 ;; esac
# Coordinates of a 1024 x 768 screen, scaled to this one.
x() { echo $(($1 * w / 1024)); }
y() { echo $(($1 * h / 768)); }
rect() { echo "rectangle $(x "$1"),$(y "$2") $(x "$3"),$(y "$4")"; }
convert -size "${w}x${h}" gradient:'#5b8fc7-#14305a' \
  -fill '#e8e8e8' -draw "$(rect 90 80 470 360)" -fill '#2a5caa' -draw "$(rect 90 80 470 104)" \
  -fill '#f4f4f4' -draw "$(rect 560 300 940 650)" -fill '#3c7a3c' -draw "$(rect 560 300 940 324)" \
  -fill '#c8c8c8' -draw "$(rect 0 740 1024 768)" "BMP3:$out"
