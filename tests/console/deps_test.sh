#!/bin/sh
# Every package that tools/install-deps.sh asks for shows up as installed once
# it has run (a virtual name never does, and would make every run call apt-get
# again). Exit status 77: not a Debian system (skipped).
set -eu
script=$1
command -v dpkg-query >/dev/null 2>&1 || exit 77
packages=$(sed -n '/^packages="/,/^"/p' "$script" | sed '1d;$d')
[ -n "$packages" ] || { echo "no package list found in $script"; exit 1; }
fail=0
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "not installed under this name: $p"; fail=1; }
done
exit $fail
