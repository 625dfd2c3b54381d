#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian 12 machine, and only what is missing.
set -euo pipefail

native_pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev googletest
             libbenchmark-dev python3 imagemagick xvfb xdotool x11-utils strace
             g++-mingw-w64-i686-posix binutils-mingw-w64-i686
             g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
             libx11-dev libxext-dev libxrandr-dev libxtst-dev xscreensaver xscreensaver-data
             xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
             pkg-config libwayland-dev wayland-protocols sway swaybg grim wtype swayidle)
# The release files: the installer, the zip, the Debian package and their checks.
native_pkgs+=(nsis zip dpkg-dev debhelper lintian man-db wixl msitools osslsigncode openssl desktop-file-utils)
# The winget manifest's test reads it as YAML.
native_pkgs+=(python3-yaml)
# The offline renderer, its pictures and checks.
native_pkgs+=(libpng-dev libwebp-dev webp)
# KDE's compositor for the Wayland tests, and the D-Bus library for its screenshots.
native_pkgs+=(kwin-wayland libkf5service-bin dbus libgl1-mesa-dri libsystemd-dev)
# Strict builds: clang's analyser and formatter; a fresh root for the package tests.
native_pkgs+=(clang-tidy clang-format debootstrap)
i386_pkgs=(wine wine32 libxinerama1:i386)  # Xinerama for the 32-bit Wine: two monitors

missing=()
for p in "${native_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
need_i386=0
for p in "${i386_pkgs[@]}"; do
  q=$p; [ "$p" = wine32 ] && q=wine32:i386
  dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q 'install ok installed' || { missing+=("$q"); need_i386=1; }
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: everything is installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  echo "setup: run 'sudo tools/setup.sh' once, then try again" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null; then
  echo "setup: no apt-get on this machine; install by hand: ${missing[*]}" >&2
  exit 1
fi
if [ $need_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
if ! apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/tmp/tessellon-setup.log 2>&1; then
  tail -n 30 /tmp/tessellon-setup.log >&2
  echo "setup: apt-get could not install: ${missing[*]} (see /tmp/tessellon-setup.log)" >&2
  exit 1
fi
echo "setup: done"
