#!/usr/bin/env bash
# Builds the X11 module and runs it full screen in a window of its own: on
# the current X display when there is one (until you press a key or move the
# mouse), otherwise on a virtual 1024 x 768 display over a desktop picture
# (kept as desktop.png), ended with a key press after 20 s. Screenshots of the
# running module go to a folder that is printed at the start. Exits with the
# module's exit code.
#
#   tools/run-x11.sh [--out DIR] [--seconds N] [--shots K] [--build-dir DIR] [-- MODULE OPTIONS]
#
#   --out DIR     where the screenshots go (default: screenshots/x11/ in the repo)
#   --seconds N   end it with a key press after N seconds (default 20 on a
#                 virtual display; on a real display it runs until you end it)
#   --shots K     how many screenshots, spread over the run (default 4)
#   --build-dir D an optimised build tree of your own instead of build/release
#   -- ...        options for the module, e.g. -- -speed fast -size small
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source tools/run-common.sh

main() {
  out="$repo/screenshots/x11"
  build="$repo/build/release"
  seconds=""
  shots=4
  parse_run_options run-x11.sh "$@"

  echo "run-x11.sh: building the module in $build (set-up and an optimised build; the first takes a minute)"
  tools/build-x11.sh "$build"
  echo "run-x11.sh: built $build/src/x11/tessellon"

  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  rm -f "$out"/x11-*.png "$out"/desktop.png
  echo "run-x11.sh: screenshots go to $out"

  export RUN_BUILD=$build RUN_OUT=$out RUN_SECONDS=$seconds RUN_SHOTS=$shots
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    run_module "${run_args[@]}"
  else
    # On a virtual display of its own (tests/support/serve.py), which ends with it.
    exec tests/support/serve.py xvfb --screen 1024x768x24 -- "$0" --on-virtual-display "${run_args[@]}"
  fi
}

# run_module [--on-virtual-display] MODULE OPTIONS...
run_module() {
  local build=$RUN_BUILD out=$RUN_OUT seconds=$RUN_SECONDS shots=$RUN_SHOTS virtual=0
  if [ "${1:-}" = --on-virtual-display ]; then
    virtual=1
    shift
  fi
  local module="$build/src/x11/tessellon"
  pids=()
  temp_dirs=()
  cleanup() {
    stop_pids  # the module before the picture it covers
    [ ${#temp_dirs[@]} -eq 0 ] || rm -rf "${temp_dirs[@]}"
  }
  trap cleanup EXIT

  if [ $virtual = 0 ]; then
    echo "run-x11.sh: running on display $DISPLAY; press a key or move the mouse to end it"
  else
    [ -n "$seconds" ] || seconds=20
    echo "run-x11.sh: running on a virtual display ($DISPLAY, 1024x768x24) over a desktop picture"
    # The desktop: a gradient with two windows on it, shown by the test host
    # window, fed a pipe that stays open.
    picture=$(mktemp -d)
    temp_dirs=("$picture")
    tools/desktop-picture.sh "$picture/desktop.bmp"
    convert "$picture/desktop.bmp" -depth 8 "ppm:$picture/desktop.ppm"
    coproc HOST { exec "$build/tests/tools/x11/x11_host" 0 0 1024 768 "$picture/desktop.ppm"; }
    pids+=("$HOST_PID")
    read -r -t 30 _ <&"${HOST[0]}" || { echo "run-x11.sh: the desktop picture did not appear" >&2; exit 1; }
    import -silent -window root "$out/desktop.png" && echo "run-x11.sh: $out/desktop.png"
  fi

  "$module" -fullscreen "$@" &
  module_pid=$!
  pids+=("$module_pid")

  status=0
  watch_to_end "$module_pid" "$seconds" "$shots" "$out/x11-%02d.png" 10 run-x11.sh "the module" || status=$?
  exit "$status"
}

if [ "${1:-}" = --on-virtual-display ]; then
  run_module "$@"
else
  main "$@"
fi
