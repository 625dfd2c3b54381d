#!/usr/bin/env bash
# Builds the Wayland module and runs it: on your Wayland desktop when there is
# one (until you press a key or move the pointer), otherwise on a virtual
# headless sway with one 1024 x 768 output over a desktop picture, ended with
# a key press after 20 s (sway refuses root: as root, sway and the module run
# as nobody). Screenshots of the running module (grim) go to a folder that is
# printed at the start. Exits with the module's exit code.
#
#   tools/run-wayland.sh [--out DIR] [--seconds N] [--shots K] [--build-dir DIR] [-- MODULE OPTIONS]
#
#   --out DIR     where the screenshots go (default: screenshots/wayland/ in the repo)
#   --seconds N   end it with a key press after N seconds (default 20 on the
#                 virtual desktop; on yours it runs until you end it)
#   --shots K     how many screenshots, spread over the run (default 4)
#   --build-dir D an optimised build tree of your own instead of build/release
#   -- ...        options for the module, e.g. -- -speed fast -size small
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source tools/run-common.sh

out="$repo/screenshots/wayland"
build="$repo/build/release"
seconds=""
shots=4
parse_run_options run-wayland.sh "$@"

tools/setup.sh >/dev/null
if [ "$build" = "$repo/build/release" ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target tessellon-wayland >/dev/null
module="$build/src/wayland/tessellon-wayland"

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/wayland-*.png
echo "run-wayland.sh: screenshots go to $out"

# drive MODULE SHOTS OUTPUT SECONDS COUNT ANNOUNCE [MODULE OPTIONS...]
# Runs the module on $WAYLAND_DISPLAY with COUNT screenshots (grim; of OUTPUT
# only, when named) spread over the run into the folder SHOTS, their names
# printed when ANNOUNCE is 1; after SECONDS (if not empty) a key press ends
# it. Exits with the module's exit code. It runs as the compositor's user,
# inside the compositor's environment.
drive() {
  local module=$1 shots=$2 output=$3 seconds=$4 count=$5 announce=$6 i due shot status=0
  shift 6
  "$module" "$@" &
  local pid=$!
  local span=${seconds:-20} started
  started=$(date +%s)
  for i in $(seq 1 "$count"); do
    due=$((started + span * i / (count + 1)))
    while [ "$(date +%s)" -lt "$due" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    kill -0 "$pid" 2>/dev/null || break
    shot=$(printf "$shots/wayland-%02d.png" "$i")
    if [ -n "$output" ]; then grim -o "$output" "$shot"; else grim "$shot"; fi
    [ "$announce" != 1 ] || echo "run-wayland.sh: $shot"
  done
  if [ -n "$seconds" ]; then
    while [ $(($(date +%s) - started)) -lt "$seconds" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    # A key as a user would press it; again if the first came before the
    # module bound the keyboard.
    for _ in 1 2 3 4 5; do
      kill -0 "$pid" 2>/dev/null || break
      wtype -s 300 -k space || true
      for _ in $(seq 1 10); do kill -0 "$pid" 2>/dev/null && sleep 0.2; done
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "run-wayland.sh: the module did not end on a key press" >&2
      kill "$pid"
      wait "$pid" || true
      exit 1
    fi
  fi
  wait "$pid" || status=$?
  exit "$status"
}

status=0
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ]; then
  echo "run-wayland.sh: running on $WAYLAND_DISPLAY; press a key or move the pointer to end it"
  (drive "$module" "$out" "" "$seconds" "$shots" 1 "${run_args[@]}") || status=$?
else
  [ -n "$seconds" ] || seconds=20
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  tools/desktop-picture.sh "$work/desktop.bmp"
  convert "$work/desktop.bmp" "$work/desktop.png"
  # The screenshots are taken as the compositor's user (nobody, when this
  # runs as root) into a folder of that user's, and copied to $out after.
  mkdir "$work/shots"
  [ "$(id -u)" -ne 0 ] || { chmod 0755 "$work"; chown nobody:nogroup "$work/shots"; }
  output=HEADLESS-1
  echo "run-wayland.sh: running on a virtual headless sway ($output, 1024x768) over a desktop picture"
  tests/support/serve.py sway --mode 1024x768 --desktop "$work/desktop.png" -- \
    bash -c "set -uo pipefail; $(declare -f drive); drive \"\$@\"" drive \
    "$module" "$work/shots" "$output" "$seconds" "$shots" 0 "${run_args[@]}" || status=$?
  for shot in "$work"/shots/wayland-*.png; do
    [ -e "$shot" ] || continue
    cp "$shot" "$out/" && echo "run-wayland.sh: $out/$(basename "$shot")"
  done
fi

echo "run-wayland.sh: the module ended with exit code $status"
exit "$status"
