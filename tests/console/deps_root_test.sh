#!/bin/sh
# tools/install-deps.sh ($1) gets root's rights the way the machine allows:
# run as root it installs at once; an ordinary user goes through sudo, or,
# on a machine without sudo (a fresh Debian whose installer was given a root
# password), through su. The system's own commands are replaced by
# recorders, so nothing is installed.
set -eu
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools=""
for tool in sh grep cat; do
  tools="$tools $(command -v "$tool")" || { echo "no $tool here"; exit 77; }
done

fail=0
# uid, whether sudo exists, the way in that must be taken ("direct", "sudo", "su")
for case in "0 no direct" "1000 yes sudo" "1000 no su"; do
  set -- $case
  uid=$1 sudo=$2 way=$3
  bin="$work/$way/bin"
  calls="$work/$way/calls"
  mkdir -p "$bin"
  for path in $tools; do ln -s "$path" "$bin/$(basename "$path")"; done
  printf '#!/bin/sh\necho %s\n' "$uid" >"$bin/id"
  # Every package is missing.
  printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
  printf '#!/bin/sh\necho "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}, via ${VIA:-direct})" >>"%s"\n' "$calls" >"$bin/apt-get"
  printf '#!/bin/sh\n[ "$1" = root ] && [ "$2" = -c ] && VIA=su exec sh -c "$3"\nexit 1\n' >"$bin/su"
  [ "$sudo" = yes ] && printf '#!/bin/sh\nVIA=sudo exec "$@"\n' >"$bin/sudo"
  chmod +x "$bin"/*
  status=0
  PATH="$bin" "$bin/sh" "$(realpath "$script")" >"$work/$way/out" 2>&1 || status=$?
  ok=1
  [ "$status" -eq 0 ] || ok=0
  grep -q "^apt-get update (.*via $way)\$" "$calls" 2>/dev/null || ok=0
  grep -q "^apt-get install -y --no-install-recommends .*cmake.* (DEBIAN_FRONTEND=noninteractive, via $way)\$" \
    "$calls" 2>/dev/null || ok=0
  if [ "$ok" -eq 0 ]; then
    echo "uid $uid, sudo $sudo: expected the way $way; exit status $status"
    cat "$work/$way/out" "$calls" 2>/dev/null || true
    fail=1
  fi
done
exit $fail
