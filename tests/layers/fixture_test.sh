#!/bin/bash
# The layer check over a small tree holding each kind of fault (an include
# up the layers, a Qt header in a core folder, a folder without a row) beside
# allowed ones: every fault is named, nothing else, and the check fails.
here=$(cd "$(dirname "$0")" && pwd)
out=$("$here/../../tools/check-layers.sh" "$here/upward")
rc=$?
[[ $rc == 1 ]] || { echo "exit status $rc, expected 1"; exit 1; }
diff <(sort <<<"$out") "$here/upward.expected"
