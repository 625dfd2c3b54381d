#!/usr/bin/env bash
# Makes every release file into dist/, from a clean clone:
#   Tessellon-<version>-setup.exe   Windows installer, both builds
#   Tessellon-<version>-windows.zip portable copy, both builds
#   Tessellon-<version>-debug.zip   the debug information of both builds
#   tessellon_<version>-1_<arch>.deb   Debian package (XScreenSaver module)
#   tessellon-dbgsym_<version>-1_<arch>.deb   its debug information
#   winget/                         the winget manifest of the setup file
#   Tessellon-<version>-x64.msi, -x86.msi  Windows Installer packages
#   Tessellon.admx, en-US/              administrative templates
#   SHA256SUMS                      their checksums
# Builds what is not built (both Windows builds, then the package preset).
# dist/ is changed only once every file is made.
#
# Signing: with TESSELLON_SIGN_PKCS12 naming a PKCS#12 file (and
# TESSELLON_SIGN_PASSWORD_FILE a file holding its password), both builds, the
# uninstaller, the setup and the Windows Installer packages (with their custom
# actions' library) are signed (packaging/sign.sh), time-stamped by
# TESSELLON_SIGN_TIMESTAMP_URL when it is set; without one, nothing is signed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

tools/setup.sh >/dev/null
missing=()
for pair in makensis:nsis zip:zip dpkg-buildpackage:dpkg-dev dh:debhelper lintian:lintian wixl:wixl msibuild:msitools; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair%%:*} (package ${pair#*:})")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'package.sh: missing %s\n' "${missing[@]}" >&2
  echo "package.sh: install them with tools/setup.sh (as root) or apt-get" >&2
  exit 1
fi

# --- Signing: the certificate named by the environment, or none ---
sign=()
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
if [ -n "${TESSELLON_SIGN_PKCS12:-}" ]; then
  for var in TESSELLON_SIGN_PKCS12 TESSELLON_SIGN_PASSWORD_FILE; do
    if [ -n "${!var:-}" ] && [ ! -r "${!var}" ]; then
      echo "package.sh: $var names ${!var}, which cannot be read" >&2
      exit 1
    fi
  done
  command -v osslsigncode >/dev/null || { echo "package.sh: missing osslsigncode (package osslsigncode)" >&2; exit 1; }
  password_file=
  [ -z "${TESSELLON_SIGN_PASSWORD_FILE:-}" ] || password_file=$(absolute "$TESSELLON_SIGN_PASSWORD_FILE")
  sign=(-DTESSELLON_SIGN_PKCS12="$(absolute "$TESSELLON_SIGN_PKCS12")"
        -DTESSELLON_SIGN_PASSWORD_FILE="$password_file"
        -DTESSELLON_SIGN_TIMESTAMP_URL="${TESSELLON_SIGN_TIMESTAMP_URL:-}")
  echo "package.sh: signing with $TESSELLON_SIGN_PKCS12${TESSELLON_SIGN_TIMESTAMP_URL:+, time stamps from $TESSELLON_SIGN_TIMESTAMP_URL}"
else
  sign=(-DTESSELLON_SIGN_PKCS12= -DTESSELLON_SIGN_PASSWORD_FILE= -DTESSELLON_SIGN_TIMESTAMP_URL=)
  echo "package.sh: no certificate (TESSELLON_SIGN_PKCS12 is not set): the Windows files are not signed"
fi

jobs=$(nproc)
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  # (with the Windows tools that the setup's tests drive it with)
  cmake --build --preset "$preset" -j "$jobs" --target Tessellon probe record_command TessellonMsiActions
done
cmake --preset package "${sign[@]}" >/dev/null
cmake --build --preset package -j "$jobs"

# Into dist/ only once every file is there: gathered beside it, then moved in.
mapfile -t files <build/package/release-files
staging=$(mktemp -d "$repo/build/package/dist.XXXXXX")
trap 'rm -rf "$staging"' EXIT
for f in "${files[@]}"; do cp -R "$f" "$staging/"; done
# Every file delivered, those in folders too (winget/...).
(cd "$staging" && find . -type f ! -path ./SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum -- >SHA256SUMS)
mkdir -p dist
find dist -mindepth 1 -maxdepth 1 \( -type f -o -name winget -o -name en-US \) -exec rm -rf {} +
mv "$staging"/* dist/
ls -l dist dist/winget dist/en-US
