#!/bin/sh
# Renders every window and settings page of the programs to PNG, once in
# built-in English and once with a language file whose texts are 40% longer:
#   tools/screenshots.sh [OUTPUT_FOLDER]      (default: build/screenshots)
# Each program has its renderer built from tests/ (qvscan_screenshots,
# qvcheck_screenshots).
set -e
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-$build/screenshots}
cmake --build "$build" -j2 --target qvscan_screenshots qvcheck_screenshots
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The scanner's renderer writes its own long language file first.
"$build/tests/qvscan_screenshots" --long-language "$out/qvscan-long.qvl"
"$build/tests/qvscan_screenshots" "$out/qvscan/english" "" "$PWD/samples"
"$build/tests/qvscan_screenshots" "$out/qvscan/long" "$out/qvscan-long.qvl" "$PWD/samples"
# The checker's renderer makes its long texts itself ("long").
"$build/tests/qvcheck_screenshots" "$out/qvcheck/english"
"$build/tests/qvcheck_screenshots" "$out/qvcheck/long" long
echo "Pictures in $out"
