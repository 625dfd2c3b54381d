#!/usr/bin/env bash
# The main job: set up, build Tessellon.scr and run it full screen (/s) under
# Wine, on the current X display when there is one, otherwise on a virtual
# display of its own. A virtual display first shows a desktop picture (a
# gradient with two windows and a taskbar, also kept as desktop.png), so the
# saver covers a desktop as it would a user's. Screenshots of the running saver
# go to a folder that is printed at the start. Exits with the saver's exit code.
#
#   tools/run-windows.sh [--win64] [--out DIR] [--seconds N] [--shots K] [--build-dir DIR]
#
#   --out DIR     where the screenshots go (default: screenshots/win32/ in the
#                 repo, screenshots/win64/ with --win64)
#   --seconds N   end the saver with a key press after N seconds (default 20 on
#                 a virtual display; on a real display it runs until you press
#                 a key or move the mouse, unless N is given)
#   --shots K     how many screenshots, spread over the run (default 4)
#   --win64       the 64-bit saver (build/win64, in a 64-bit Wine prefix)
#                 instead of the 32-bit one
#   --build-dir D a Windows build tree of your own instead of build/win32
#                 (or build/win64)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

main() {
  out=""
  build=""
  win64=()
  seconds=""
  shots=4
  while [ $# -gt 0 ]; do
    case "$1" in
      --win64) win64=(--win64); shift ;;
      --out) out=$2; shift 2 ;;
      --seconds) seconds=$2; shift 2 ;;
      --shots) shots=$2; shift 2 ;;
      --build-dir) build=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
      -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
      *) echo "run-windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
  done
  case "$seconds$shots" in *[!0-9]*) echo "run-windows.sh: --seconds and --shots take whole numbers" >&2; exit 2 ;; esac

  bits=$([ ${#win64[@]} -gt 0 ] && echo 64 || echo 32)
  [ -n "$build" ] || build="$repo/build/win$bits"
  # Each build's pictures in a folder of its own: one run never deletes the other's.
  [ -n "$out" ] || out="$repo/screenshots/win$bits"

  tools/build-windows.sh "${win64[@]}" "$build" Tessellon probe wineprefix

  session=(--screen "${TESSELLON_SCREEN:-1024x768x24}")
  real_display=0
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    real_display=1
    session+=(--use-display)
  fi
  [ $real_display = 1 ] || [ -n "$seconds" ] || seconds=20

  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  rm -f "$out"/saver-*.png "$out"/desktop.png
  echo "run-windows.sh: screenshots go to $out"

  # The rest runs in a Wine session of the build (tests/support/serve.py), which
  # ends with it.
  export RUN_BUILD=$build RUN_OUT=$out RUN_SECONDS=$seconds RUN_SHOTS=$shots RUN_REAL_DISPLAY=$real_display
  exec tests/support/serve.py wine --build "$build" "${session[@]}" -- "$0" --in-session
}

in_session() {
  build=$RUN_BUILD out=$RUN_OUT seconds=$RUN_SECONDS shots=$RUN_SHOTS real_display=$RUN_REAL_DISPLAY
  saver="$build/Tessellon.scr"
  source tools/run-common.sh
  saver_pid=""
  desktop_pid=""
  work=$(mktemp -d)
  cleanup() {
    [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null || true
    [ -n "$desktop_pid" ] && kill "$desktop_pid" 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup EXIT

  if [ $real_display = 1 ]; then
    echo "run-windows.sh: running on display $DISPLAY; press a key or move the mouse to end it"
  else
    read -r width height < <(xdpyinfo | awk '$1 == "dimensions:" { split($2, size, "x"); print size[1], size[2] }')
    echo "run-windows.sh: running on a virtual display ($DISPLAY, ${width}x${height})"
    # The empty X screen is black: put a desktop on it for the saver to cover,
    # shown by the probe in a window of the screen's size.
    tools/desktop-picture.sh "$work/desktop.bmp" "$width" "$height"
    wine "$build/tests/tools/win/probe.exe" wallpaper "Z:${work//\//\\}\\desktop.bmp" 0 0 "$width" "$height" \
      </dev/null >"$out/desktop.log" 2>&1 &
    desktop_pid=$!
    shown=0
    for _ in $(seq 1 150); do
      import -silent -window root "$work/screen.png"
      mean=$(convert "$work/screen.png" -format '%[fx:mean]' info:)
      if awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }'; then shown=1; break; fi
      kill -0 "$desktop_pid" 2>/dev/null || break
      sleep 0.2
    done
    if [ $shown != 1 ]; then
      echo "run-windows.sh: the desktop picture did not appear within 30 s (see $out/desktop.log)" >&2
      exit 1
    fi
    sleep 0.3  # one more frame, so that the saver's snapshot is not of a half-drawn desktop
    import -silent -window root "$out/desktop.png" && echo "run-windows.sh: $out/desktop.png"
  fi

  log="$out/saver.log"
  wine "$saver" /s </dev/null >"$log" 2>&1 &
  saver_pid=$!

  status=0
  watch_to_end "$saver_pid" "$seconds" "$shots" "$out/saver-%02d.png" 30 run-windows.sh "the saver" || status=$?
  saver_pid=""
  exit "$status"
}

if [ "${1:-}" = --in-session ]; then
  in_session
else
  main "$@"
fi
