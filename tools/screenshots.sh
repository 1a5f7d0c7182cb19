#!/bin/sh
# Renders every window and settings page of the programs to PNG, once in
# built-in English and once with a language file whose texts are 40% longer:
#   tools/screenshots.sh [OUTPUT_FOLDER]      (default: build/screenshots)
# Each program has a renderer "<program>_screenshots OUTPUT [LANGUAGE] [FOLDER]"
# built from tests/; add new ones to the list below.
set -e
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-$build/screenshots}
renderers="qvscan_screenshots"
cmake --build "$build" -j2 --target $renderers
mkdir -p "$out"
for renderer in $renderers; do
  program=${renderer%_screenshots}
  case $program in qvcheck) ext=crd ;; *) ext=qvl ;; esac
  "$build/tests/$renderer" --long-language "$out/$program-long.$ext"
  "$build/tests/$renderer" "$out/$program/english" "" "$PWD/samples"
  "$build/tests/$renderer" "$out/$program/long" "$out/$program-long.$ext" "$PWD/samples"
done
echo "Pictures in $out"
