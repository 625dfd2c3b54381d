#!/usr/bin/env bash
# clang-tidy over the portable core and the Linux programs, with the checks
# of .clang-tidy, from the clang build's compile commands (tools/test.sh makes
# that build first; by hand: cmake --preset clang && cmake --build --preset
# clang). Only the project's own sources and headers are checked, not the
# protocol code generated into the build. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/clang}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy.sh: no $build/compile_commands.json; build the clang preset first" >&2
  exit 2
fi
# The Windows program is built by the cross compilers only; its portable
# rules (src/windows/rules) are built natively too, and checked here.
mapfile -t files < <(git ls-files 'src/*.cpp' | grep -v '^src/windows/' && git ls-files 'src/windows/rules/*.cpp')
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --header-filter="^$PWD/src/" 2>/dev/null >"$build/tidy.log" || true
if grep -q -E ': (warning|error):' "$build/tidy.log"; then
  grep -E -A3 ': (warning|error):' "$build/tidy.log"
  echo "tidy.sh: clang-tidy found the above ($build/tidy.log)" >&2
  exit 1
fi
echo "tidy.sh: ${#files[@]} files clean"
