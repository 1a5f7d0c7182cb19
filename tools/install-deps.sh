#!/bin/sh
# Installs what building and testing Quarvex needs on Debian 12 or later.
set -e
packages="build-essential cmake ninja-build pkg-config ca-certificates
  qt6-base-dev qt6-multimedia-dev libqt6svg6-dev libx11-dev xvfb xauth fonts-liberation fonts-dejavu-core
  libcurl4-openssl-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
