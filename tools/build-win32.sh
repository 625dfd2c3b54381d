#!/usr/bin/env bash
# Set-up, then the Windows build of the given targets in a build tree:
#   tools/build-win32.sh BUILD_DIR TARGET...
# build/win32 is the project's preset; any other folder gets the same settings.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$1
shift

tools/setup.sh
if [ "$build" = "$repo/build/win32" ]; then
  cmake --preset win32 >/dev/null
else
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target "$@" -j "$(nproc)"
