#!/usr/bin/env bash
# Builds the X11 module and its test host, optimised and without sanitizers,
# in build/release (or the tree given), for the run, measure and picture
# commands; prints nothing but errors.
#
#   tools/build-x11.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh >/dev/null
build=${1:-build/release}
if [ "$build" = build/release ]; then
  cmake --preset release >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ >/dev/null
fi
cmake --build "$build" -j 4 --target tessellon x11_host x11_first_picture x11_minimal_loop >/dev/null
