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

as=()
pids=()
work=""
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ]; then
  echo "run-wayland.sh: running on $WAYLAND_DISPLAY; press a key or move the pointer to end it"
  output=""
else
  [ -n "$seconds" ] || seconds=20
  work=$(mktemp -d)
  mkdir -m 0700 "$work/home" "$work/run"
  if [ "$(id -u)" -eq 0 ]; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chown -R nobody:nogroup "$work"
  fi
  chmod 0700 "$work"
  tools/desktop-picture.sh "$work/desktop.bmp"
  convert "$work/desktop.bmp" "$work/desktop.png"
  output=HEADLESS-1
  echo "output $output mode 1024x768 bg $work/desktop.png stretch" >"$work/config"
  [ ${#as[@]} -eq 0 ] || chown nobody:nogroup "$work/desktop.png" "$work/config"
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1
  unset WAYLAND_DISPLAY DISPLAY SWAYSOCK
  "${as[@]}" sway -c "$work/config" >"$work/sway.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 150); do
    socket=$(cd "$work/run" && ls wayland-? 2>/dev/null | head -n 1 || true)
    [ -n "$socket" ] && break
    sleep 0.2
  done
  [ -n "$socket" ] || { echo "run-wayland.sh: sway did not start (see below)" >&2; cat "$work/sway.log" >&2; exit 1; }
  export WAYLAND_DISPLAY=$socket
  # The desktop picture is there once the output is no longer one colour.
  for _ in $(seq 1 150); do
    if "${as[@]}" grim -t ppm -o "$output" "$work/shot.ppm" 2>/dev/null &&
       [ "$(convert "$work/shot.ppm" -format '%k' info:)" -gt 1 ]; then break; fi
    sleep 0.2
  done
  echo "run-wayland.sh: running on a virtual headless sway ($output, 1024x768) over a desktop picture"
fi

"${as[@]}" "$module" "${run_args[@]}" &
module_pid=$!
pids+=("$module_pid")

span=${seconds:-20}
started=$(date +%s)
for i in $(seq 1 "$shots"); do
  due=$((started + span * i / (shots + 1)))
  while [ "$(date +%s)" -lt "$due" ] && kill -0 "$module_pid" 2>/dev/null; do sleep 0.2; done
  kill -0 "$module_pid" 2>/dev/null || break
  shot=$(printf "$out/wayland-%02d.png" "$i")
  if [ -n "$output" ]; then
    "${as[@]}" grim -o "$output" "$work/shot.png" && cp "$work/shot.png" "$shot" && echo "run-wayland.sh: $shot"
  else
    grim "$shot" && echo "run-wayland.sh: $shot"
  fi
done

if [ -n "$seconds" ]; then
  while [ $(($(date +%s) - started)) -lt "$seconds" ] && kill -0 "$module_pid" 2>/dev/null; do sleep 0.2; done
  # A key as a user would press it; again if the first came before the module
  # bound the keyboard.
  for _ in 1 2 3 4 5; do
    kill -0 "$module_pid" 2>/dev/null || break
    "${as[@]}" wtype -s 300 -k space || true
    for _ in $(seq 1 10); do kill -0 "$module_pid" 2>/dev/null && sleep 0.2; done
  done
  if kill -0 "$module_pid" 2>/dev/null; then
    echo "run-wayland.sh: the module did not end on a key press" >&2
    exit 1
  fi
fi

status=0
wait "$module_pid" || status=$?
echo "run-wayland.sh: the module ended with exit code $status"
exit "$status"
