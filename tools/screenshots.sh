# Sourced by the run commands: screenshots of the whole screen while a program
# runs, spread evenly over a span of seconds.
#   take_screenshots PID STARTED SPAN SHOTS PATTERN TAG
# STARTED is the program's start (date +%s); PATTERN is a printf pattern for
# shot number i, e.g. "$out/saver-%02d.png". Stops early when the program ends.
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
