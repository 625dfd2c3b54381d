#!/usr/bin/env bash
# Set-up, then the Windows build of the given targets in a build tree:
#   tools/build-windows.sh [--win64] BUILD_DIR TARGET...
#   tools/build-windows.sh --both     (Tessellon.scr in build/win32 and build/win64)
# build/win32 and build/win64 are the project's presets (32-bit and 64-bit);
# any other folder gets the same settings, 64-bit with --win64 or when it was
# configured 64-bit before, 32-bit otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
if [ "${1:-}" = --both ]; then
  tools/build-windows.sh "$repo/build/win32" Tessellon
  tools/build-windows.sh "$repo/build/win64" Tessellon
  ls -l "$repo/build/win32/Tessellon.scr" "$repo/build/win64/Tessellon.scr"
  exit 0
fi
arch=""
if [ "${1:-}" = --win64 ]; then
  arch=win64
  shift
fi
build=$1
shift

tools/setup.sh
if [ "$build" = "$repo/build/win32" ] || [ "$build" = "$repo/build/win64" ]; then
  preset=$(basename "$build")
  if [ -n "$arch" ] && [ "$arch" != "$preset" ]; then
    echo "build-windows.sh: $build is the $preset tree, not a $arch one" >&2
    exit 2
  fi
  cmake --preset "$preset" >/dev/null
else
  [ -n "$arch" ] || { [ -f "$build/winearch" ] && arch=$(cat "$build/winearch"); } || true
  toolchain=i686-w64-mingw32
  [ "$arch" = win64 ] && toolchain=x86_64-w64-mingw32
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target "$@" -j "$(nproc)"
