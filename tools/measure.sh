#!/usr/bin/env bash
# Measures the saver side by side with three yardsticks, same machine, same run,
# on virtual displays of 1920 x 1080 and 7680 x 2160:
#   - the minimal Win32 program that only shows one topmost window over the
#     screen (tests/tools/win/minimal_window.cpp): what any window costs under Wine;
#   - the snapshot window (tests/tools/win/snapshot_window.cpp), which copies the
#     screen into a bitmap and shows it: the floor of the saver's start;
#   - a build of the saver that copies its whole buffer at every tick (the
#     measuring option TESSELLON_PRESENT_WHOLE_BUFFER, in a tree of its own;
#     the shipped Tessellon.scr never has it).
# For each screen it reports, at Speed 0 over a minute per round:
#   - CPU of the program, of the X server and of the Wine server, and their sum,
#     for the saver also while it has been told that its display is off;
#   - the ratio (whole copy - minimal) / (saver - minimal) of the summed CPU;
#   - peak memory beside the minimal window's, with the allowance of one more
#     screen-sized buffer (width x height x 4) and 2 MB;
#   - the time from the start of the process to its picture on the screen,
#     median of several starts, beside the minimal and the snapshot window's,
#     and the ratio saver / snapshot window;
#   - how many rounds and starts it ran, and the spread (fastest .. slowest).
#
#   tools/measure.sh [--build-dir DIR] [--seconds N] [--rounds R] [--launches K]
#                    [--screens "WxH ..."]
#
#   --build-dir DIR  the Windows build tree to measure (default build/win32);
#                    the whole-copy build goes to DIR-whole-copy, made with the
#                    same toolchain file
#   --seconds N      length of one CPU round (default 60)
#   --rounds R       CPU rounds per program and screen (default 2)
#   --launches K     timed starts per program and screen (default 5)
#   --screens LIST   the virtual screens (default "1920x1080 7680x2160")
#
# The figures are printed as tables; nothing fails on a slow machine.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

build="$repo/build/win32"
seconds=60
rounds=2
launches=5
screens="1920x1080 7680x2160"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --launches) launches=$2; shift 2 ;;
    --screens) screens=$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "measure.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$seconds$rounds$launches" in *[!0-9]*) echo "measure.sh: numbers must be whole" >&2; exit 2 ;; esac

tools/build-windows.sh "$build" Tessellon probe minimal_window snapshot_window wineprefix
compare="$build-whole-copy"
toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
cmake -S "$repo" -B "$compare" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTESSELLON_PRESENT_WHOLE_BUFFER=ON >/dev/null
cmake --build "$compare" --target Tessellon -j 4 >/dev/null

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for screen in $screens; do
  echo "measure.sh: $screen, in a Wine session on an Xvfb of its own" >&2
  tests/support/serve.py wine --build "$build" --screen "${screen}x24" -- \
    python3 tools/measure_saver.py run --screen "$screen" --seconds "$seconds" --rounds "$rounds" \
    --launches "$launches" --whole-copy "$compare/TessellonWholeCopy.scr" --out "$results/$screen.json"
done
python3 tools/measure_saver.py report "$results"/*.json
