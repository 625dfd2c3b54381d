# Sourced by the run commands (tools/run-windows.sh, tools/run-x11.sh,
# tools/run-wayland.sh): what they do alike while the saver runs on a display.

# parse_run_options TAG ARGS...
# The Linux run commands' options: --out, --seconds, --shots, --build-dir into
# out, seconds, shots and build (set to their defaults before the call), and
# after -- the program's own options into run_args. -h prints the script's
# opening comment; a bad option exits with 2.
parse_run_options() {
  local tag=$1
  shift
  run_args=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --out) out=$2; shift 2 ;;
      --seconds) seconds=$2; shift 2 ;;
      --shots) shots=$2; shift 2 ;;
      --build-dir) build=$2; shift 2 ;;
      --) shift; run_args=("$@"); break ;;
      -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
      *) echo "$tag: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
  done
  case "$seconds$shots" in *[!0-9]*) echo "$tag: --seconds and --shots take whole numbers" >&2; exit 2 ;; esac
}

# take_screenshots PID STARTED SPAN SHOTS PATTERN TAG
# Screenshots of the whole screen while PID runs, spread evenly over SPAN
# seconds from STARTED (date +%s); PATTERN is a printf pattern for shot number
# i, e.g. "$out/saver-%02d.png". Stops early when the program ends.
take_screenshots() {
  local pid=$1 started=$2 span=$3 shots=$4 pattern=$5 tag=$6 i due shot
  for i in $(seq 1 "$shots"); do
    due=$((started + span * i / (shots + 1)))
    while [ "$(date +%s)" -lt "$due" ]; do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null || return 0
    # shellcheck disable=SC2059 # the pattern is the caller's
    shot=$(printf "$pattern" "$i")
    import -silent -window root "$shot" && echo "$tag: $shot"
  done
}

# end_with_key PID STARTED SECONDS LIMIT TAG WHAT
# SECONDS after STARTED, if PID still runs, a key press ends it, as a user
# would; fails (with a line naming WHAT) when it has not ended LIMIT seconds
# after the key.
end_with_key() {
  local pid=$1 started=$2 seconds=$3 limit=$4 tag=$5 what=$6 i
  while [ $(($(date +%s) - started)) -lt "$seconds" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  kill -0 "$pid" 2>/dev/null || return 0
  # Keys go to the window under the pointer; a 1-pixel nudge puts it there
  # without being a movement that ends the saver.
  xdotool mousemove_relative -- 1 0
  sleep 0.3
  xdotool key space
  for i in $(seq 1 $((limit * 5))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.2
  done
  echo "$tag: $what did not end on a key press within $limit s" >&2
  return 1
}

# watch_to_end PID SECONDS SHOTS PATTERN LIMIT TAG WHAT
# While PID runs: SHOTS screenshots (take_screenshots) spread over SECONDS,
# or over 20 s when SECONDS is empty (the user ends it); with SECONDS, a key
# press then (end_with_key, failing with 1). Says WHAT's exit code in one line
# and returns it.
watch_to_end() {
  local pid=$1 seconds=$2 shots=$3 pattern=$4 limit=$5 tag=$6 what=$7 started status=0
  started=$(date +%s)
  take_screenshots "$pid" "$started" "${seconds:-20}" "$shots" "$pattern" "$tag"
  if [ -n "$seconds" ]; then
    end_with_key "$pid" "$started" "$seconds" "$limit" "$tag" "$what" || return 1
  fi
  wait "$pid" || status=$?
  echo "$tag: $what ended with exit code $status"
  return "$status"
}

# stop_pids: ends the processes of the array pids, the last started first.
stop_pids() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
