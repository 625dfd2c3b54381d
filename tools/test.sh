#!/usr/bin/env bash
# Set-up, both builds and every test: the native core and the X11 module under
# the sanitizers (the module's tests start virtual displays of their own), the
# fuzz targets for a bounded time, then the Windows build under Wine on a
# virtual display (core tests, Windows tests, end-to-end tests).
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

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
source tools/wine-session.sh build/win32
wine_session_start
trap wine_session_stop EXIT
ctest --preset win32 -j "$jobs"
