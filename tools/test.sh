#!/usr/bin/env bash
# Set-up, every build and every test: the native core and the X11 module under
# the sanitizers (the module's tests start virtual displays of their own, the
# real XScreenSaver daemon included), the fuzz targets for a bounded time, then
# the 32-bit and the 64-bit Windows builds, each under a Wine prefix of its own
# on a virtual display of its own (core tests, Windows tests, end-to-end
# tests). The two Windows suites run at the same time; each prints its own
# summary. Last, the release files (tools/package.sh) and their tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# One build's Windows tests in its own Wine session; the output in a file.
wine_suite() {
  local preset=$1
  (
    source tools/wine-session.sh "build/$preset"
    wine_session_start
    trap wine_session_stop EXIT
    ctest --preset "$preset" -j "$jobs"
  ) >"build/$preset/wine-tests.log" 2>&1
}
declare -A suite status
for preset in win32 win64; do
  wine_suite "$preset" &
  suite[$preset]=$!
done
failed=0
for preset in win32 win64; do
  status[$preset]=0
  wait "${suite[$preset]}" || status[$preset]=$?
done
for preset in win32 win64; do
  echo "=== $preset Windows tests (build/$preset/wine-tests.log) ==="
  cat "build/$preset/wine-tests.log"
  if [ "${status[$preset]}" -ne 0 ]; then
    echo "test.sh: the $preset Windows tests failed (exit code ${status[$preset]})" >&2
    failed=1
  fi
done

# The release files as tools/package.sh makes them, and their tests.
echo "=== release files (build/package.log) ==="
if ! tools/package.sh >build/package.log 2>&1; then
  tail -n 30 build/package.log
  echo "test.sh: tools/package.sh failed (build/package.log)" >&2
  failed=1
elif ! ctest --preset package -j "$jobs"; then
  echo "test.sh: the release files' tests failed" >&2
  failed=1
fi
exit "$failed"
