#!/usr/bin/env bash
# Set-up, the sources' format, every build and every test: the native core
# and the Linux programs under the sanitizers (their tests start virtual
# displays and compositors of their own, the real XScreenSaver daemon
# included), built by g++ and again by clang, clang-tidy over their sources,
# the fuzz targets for a bounded time, then the 32-bit and the 64-bit Windows
# builds, each under a Wine prefix of its own on a virtual display of its own
# (core tests, Windows tests, end-to-end tests). The two Windows suites run at
# the same time; each prints its own summary. Last, the release files
# (tools/package.sh) and their tests.
#
# Every group runs even when an earlier one failed, so one failure does not
# hide the others; a table of the groups closes the run, and the exit status
# is non-zero if any group failed.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh || exit 1

jobs=$(nproc)
groups=()
declare -A result

# record GROUP STATUS: STATUS 0 is a pass, "skip" a group not run because
# what it needs failed to build.
record() {
  groups+=("$1")
  if [ "$2" = skip ]; then
    result[$1]="not run"
  elif [ "$2" -eq 0 ]; then
    result[$1]=passed
  else
    result[$1]="FAILED ($2)"
  fi
}

# run_group GROUP COMMAND...: runs the command, records its status.
run_group() {
  local group=$1
  shift
  echo "=== $group ==="
  "$@"
  local status=$?
  record "$group" "$status"
  return "$status"
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

# The sources as .clang-format lays them out (a second; before any build).
run_group "format" tools/format.sh --check

if run_group "native build" build native; then
  run_group "native tests" ctest --preset native -j "$jobs"
else
  record "native tests" skip
fi

# The same programs and tests built by clang, whose compile commands
# clang-tidy then reads.
if run_group "clang build" build clang; then
  run_group "clang tests" ctest --preset clang -j "$jobs"
  run_group "clang-tidy" tools/tidy.sh build/clang
else
  record "clang tests" skip
  record "clang-tidy" skip
fi

if run_group "fuzz build" build fuzz; then
  run_group "fuzz runs" ctest --preset fuzz -j "$jobs"
else
  record "fuzz runs" skip
fi

declare -A built
for preset in win32 win64; do
  built[$preset]=0
  run_group "$preset build" build "$preset" && built[$preset]=1
done

# One build's Windows tests in its own Wine session (an Xvfb of its own);
# the output in a file.
wine_suite() {
  local preset=$1
  tests/support/serve.py wine --build "build/$preset" -- ctest --preset "$preset" -j "$jobs" \
    >"build/$preset/wine-tests.log" 2>&1
}
declare -A suite status
for preset in win32 win64; do
  [ "${built[$preset]}" -eq 1 ] || continue
  wine_suite "$preset" &
  suite[$preset]=$!
done
for preset in win32 win64; do
  if [ "${built[$preset]}" -ne 1 ]; then
    record "$preset tests" skip
    continue
  fi
  status[$preset]=0
  wait "${suite[$preset]}" || status[$preset]=$?
  echo "=== $preset Windows tests (build/$preset/wine-tests.log) ==="
  cat "build/$preset/wine-tests.log"
  record "$preset tests" "${status[$preset]}"
done

# The release files as tools/package.sh makes them, and their tests.
mkdir -p build
echo "=== release files (build/package.log) ==="
if tools/package.sh >build/package.log 2>&1; then
  record "release files" 0
  run_group "release file tests" ctest --preset package -j "$jobs"
else
  tail -n 30 build/package.log
  echo "test.sh: tools/package.sh failed (build/package.log)" >&2
  record "release files" 1
  record "release file tests" skip
fi

passed=0
failed=0
echo
echo "=== summary ==="
for group in "${groups[@]}"; do
  printf '  %-20s %s\n' "$group" "${result[$group]}"
  if [ "${result[$group]}" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "groups: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
