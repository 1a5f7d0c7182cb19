#!/bin/bash
# Checks that every #include "folder/file.h" of the sources runs down the
# layers: each folder may use only itself and the folders listed for it
# below (the README's layout table says the same). A folder is the longest
# row that prefixes a path, so scanner/engine/checks/ belongs to
# scanner/engine/. A folder with sources and no row fails too, so that a new
# folder gets its place in the table. The folders named in QT_FREE may
# include no Qt header. Usage: tools/check-layers.sh [SOURCE_ROOT]
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# folder: folders it may use. "*" means any folder.
declare -A USES=(
  [platform]=""
  [language]="platform"
  [shared]="platform"
  [scanner/engine]="platform shared"
  [scanner/settings]="platform language shared"
  [scanner/app]="platform language shared scanner/engine scanner/settings"
  [checker]="platform language shared"
  [updater]="platform shared"
  [gui]="platform language shared"
  [scanner/app/windows]="platform language shared scanner/engine scanner/settings scanner/app gui"
  [checker/windows]="platform language shared checker gui"
  [tests]="*"
  [bench]="*"
  [fuzz]="*"
)
QT_FREE="platform language shared scanner/engine scanner/settings scanner/app checker"
INCLUDE='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]*)[">]'

# The row of a path: its longest folder prefix in USES, or "" when none.
row_of() {
  local dir=$1
  while [[ -n $dir && $dir != . ]]; do
    [[ -v USES[$dir] ]] && { printf '%s' "$dir"; return; }
    [[ $dir == */* ]] && dir=${dir%/*} || dir=""
  done
}

failed=0
while IFS= read -r -d '' file; do
  file=${file#./}
  row=$(row_of "$(dirname "$file")")
  if [[ -z $row ]]; then
    echo "$file: its folder has no row in the layer table"
    failed=1
    continue
  fi
  allowed=" $row ${USES[$row]} "
  qt_free=0
  [[ " $QT_FREE " == *" $row "* ]] && qt_free=1
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ $line =~ $INCLUDE ]] || continue
    target=${BASH_REMATCH[2]}
    if [[ ${BASH_REMATCH[1]} == '<' ]]; then
      if ((qt_free)) && [[ $target =~ ^Q[A-Za-z]*(/|$) ]]; then
        echo "$file:$lineno: $row/ may use no Qt, but includes <$target>"
        failed=1
      fi
      continue
    fi
    [[ $target == */* ]] || continue  # a file beside this one
    [[ $allowed == *" * "* ]] && continue
    used=$(row_of "$(dirname "$target")")
    if [[ -z $used || $allowed != *" $used "* ]]; then
      echo "$file:$lineno: $row/ may not use ${used:-$(dirname "$target")}/ ($target)"
      failed=1
    fi
  done <"$file"
done < <(find . \( -path ./.git -o -path './build*' \) -prune -o \
           -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' \) \
           -print0)

if ((failed)); then
  echo "Includes that run up the layers (see the layout table in README.md)."
  exit 1
fi
echo "Every include runs down the layers."
