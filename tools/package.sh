#!/usr/bin/env bash
# Makes every release file into dist/, from a clean clone:
#   Tessellon-<version>-setup.exe   Windows installer, both builds
#   Tessellon-<version>-windows.zip portable copy, both builds
#   tessellon_<version>-1_<arch>.deb   Debian package (XScreenSaver module)
#   SHA256SUMS                      their checksums
# Builds what is not built (both Windows builds, then the package preset).
# dist/ is changed only once every file is made.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

tools/setup.sh >/dev/null
missing=()
for pair in makensis:nsis zip:zip dpkg-buildpackage:dpkg-dev dh:debhelper lintian:lintian; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair%%:*} (package ${pair#*:})")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'package.sh: missing %s\n' "${missing[@]}" >&2
  echo "package.sh: install them with tools/setup.sh (as root) or apt-get" >&2
  exit 1
fi

jobs=$(nproc)
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  # (with the Windows tools that the setup's tests drive it with)
  cmake --build --preset "$preset" -j "$jobs" --target Tessellon probe record_command
done
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"

# Into dist/ only once every file is there: gathered beside it, then moved in.
mapfile -t files <build/package/release-files
staging=$(mktemp -d "$repo/build/package/dist.XXXXXX")
trap 'rm -rf "$staging"' EXIT
for f in "${files[@]}"; do cp "$f" "$staging/"; done
(cd "$staging" && sha256sum -- * >SHA256SUMS)
mkdir -p dist
find dist -maxdepth 1 -type f -delete
mv "$staging"/* dist/
ls -l dist
