#!/bin/sh
# Makes media/alert.wav, the alert the windows play when something is found:
# two falling sine tones (880 Hz for 0.18 s, then 660 Hz for 0.26 s, each
# faded in and out), 22050 Hz, 16-bit mono, at 60 % of full scale; 0.44 s in
# all. Made with sox (Debian package "sox"), without dither, so running this
# again gives the same bytes. The .wav is committed: the build needs no sox.
set -e
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -D -n -r 22050 -b 16 -c 1 "$tmp/high.wav" synth 0.18 sine 880 fade q 0.01 0.18 0.04 vol 0.6
sox -D -n -r 22050 -b 16 -c 1 "$tmp/low.wav" synth 0.26 sine 660 fade q 0.01 0.26 0.08 vol 0.6
sox -D "$tmp/high.wav" "$tmp/low.wav" media/alert.wav
ls -l media/alert.wav
