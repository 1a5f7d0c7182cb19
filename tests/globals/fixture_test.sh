#!/bin/bash
# The global-state check over a library with planted globals: each one is
# named, nothing else (no constant), and the check fails.
here=$(cd "$(dirname "$0")" && pwd)
out=$("$here/../../tools/check-globals.sh" "$1")
rc=$?
[[ $rc == 1 ]] || { echo "exit status $rc, expected 1"; echo "$out"; exit 1; }
# "LIBRARY: NAME (SECTION): ..." -> NAME
diff <(sed -E 's/^[^:]+: (.*) \([^()]*\): mutable state outside main and the tests$/\1/' <<<"$out" | sort) \
  <(sort "$here/planted.expected")
