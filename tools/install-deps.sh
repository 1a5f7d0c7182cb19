#!/bin/sh
# Installs what building and testing Quarvex needs on Debian 12 or later.
# One real package name a line (no virtual names: each must show up as
# installed, or every run would call apt-get again).
set -e
packages="
build-essential
cmake
ninja-build
pkg-config
qt6-base-dev
qt6-svg-dev
qt6-multimedia-dev
libx11-dev
xvfb
xauth
openbox
libglib2.0-bin
fonts-liberation
fonts-dejavu-core
libcurl4-openssl-dev
libssl-dev
libgtest-dev
libbenchmark-dev
file
util-linux
binutils
"
# build-essential: compiler, dpkg-dev (dpkg-shlibdeps for the .deb)
# pkg-config: lets CMake find libcurl
# qt6-base-dev: the windows (Qt Widgets)
# qt6-svg-dev, qt6-multimedia-dev: the scanner's pictures and alert sound
# libx11-dev, xvfb, xauth: the test that runs qvscan under a virtual X display
# openbox: a real window manager on that display, for the tests that windows stay above their owner
# libglib2.0-bin: gio, which starts the desktop entries as a desktop does in their test
# fonts-liberation, fonts-dejavu-core: the window fonts (narrow display face and fallback)
# libcurl4-openssl-dev: the updater's downloads
# libssl-dev: the updater tests' HTTPS server
# libgtest-dev, libbenchmark-dev: tests and benchmarks
# file: CPack reads the programs' dependencies with it
# util-linux: setpriv and unshare, for tests that play another user or take /proc away
# binutils: objdump, for the check that the core libraries hold no mutable globals
# Package names given as arguments are installed too (the CI's extra stages).
missing=""
for p in $packages "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$install"
elif command -v sudo >/dev/null 2>&1; then
  sudo sh -c "$install"
else
  # A Debian installed with a root password has no sudo.
  echo "Installing$missing as root (su asks for the root password):" >&2
  su root -c "$install"
fi
