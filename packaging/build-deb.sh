#!/usr/bin/env bash
# Builds the Debian package the Debian way, from a copy of the source tree (the
# package tools write their results beside the tree they build):
#   packaging/build-deb.sh SOURCE_DIR WORK_DIR
# leaves tessellon_<version>_<arch>.deb and the build's log in WORK_DIR.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work/tessellon"
# The tree as a clone has it: no build trees, no release files, no history.
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist \
    --exclude='./obj-*' --exclude=./debian/tessellon --exclude=./debian/.debhelper -cf - . |
  tar -C "$work/tessellon" -xf -
cd "$work/tessellon"
if ! dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2
  echo "build-deb.sh: dpkg-buildpackage failed (the whole log: $work/build.log)" >&2
  exit 1
fi
