#!/usr/bin/env bash
# The project's own C and C++ sources (src, tests, fuzz, bench) in the style
# of .clang-format, with Debian 12's clang-format (14; another version may
# lay out a few lines differently; CLANG_FORMAT names another binary).
#
#   tools/format.sh           formats them in place
#   tools/format.sh --check   lists the files that differ, exits 1 if any does
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
case "${1:-}" in
  '') check=0 ;;
  --check) check=1 ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac
command -v "$clang_format" >/dev/null ||
  { echo "format.sh: $clang_format is missing: install the package clang-format (tools/setup.sh does)" >&2; exit 2; }
# Tracked files only: the protocol code generated into build/ is not ours.
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
                                     'bench/*.cpp' 'bench/*.h')
if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P 4 -n 16 "$clang_format" -i --style=file
  exit 0
fi
# One line per file that differs (clang-format names each place it would change).
mapfile -t differ < <(printf '%s\0' "${files[@]}" |
  xargs -0 "$clang_format" --style=file --dry-run 2>&1 |
  sed -n -E 's/^(.*):[0-9]+:[0-9]+: (warning|error): .*clang-format-violations.*/\1/p' | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  printf '%s\n' "${differ[@]}"
  echo "format.sh: ${#differ[@]} of ${#files[@]} files differ from .clang-format (tools/format.sh formats them)" >&2
  exit 1
fi
echo "format.sh: ${#files[@]} files as .clang-format has them"
