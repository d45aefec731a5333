#!/usr/bin/env bash
# Runs tools/render-demo.sh (what make demo runs) and checks that it wrote one file per factory
# program under a safe name and printed each one's summary line.
# Usage: render_demo_test.sh SOURCE BUILD SCRATCH_FOLDER
set -eu
source=$1 build=$2 folder=$3
rm -rf "$folder"
listing=$("$source/tools/render-demo.sh" "$build" "$folder" </dev/null)
echo "$listing"
files=$(ls "$folder")
[ "$(echo "$files" | wc -l)" -eq 16 ] || { echo "expected 16 files, found: $files"; exit 1; }
if echo "$files" | grep -Ev '^[0-9]{2}_[A-Za-z0-9._-]+\.wav$'; then echo "unsafe file names above"; exit 1; fi
for expected in 00_A.Guitar_1.wav 13_Muted_1.wav 15_E.Piano_1.wav; do
    echo "$files" | grep -qx "$expected" || { echo "missing $expected"; exit 1; }
done
[ "$(echo "$listing" | grep -c ' s at 44100 Hz, peak .* dBFS, RMS .* dBFS, .*x real time$')" -eq 16 ] \
    || { echo "expected 16 summary lines"; exit 1; }
echo "render-demo ok"
