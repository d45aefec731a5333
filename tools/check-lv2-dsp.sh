#!/usr/bin/env bash
# Checks that the LV2 DSP library exports lv2_descriptor and no other function of its own, and
# that it needs no window-system or drawing library (a host without a display loads it).
set -eu
names=$(nm -D --defined-only "$1" | awk '$2 == "T" || $2 == "W" {print $3}' | grep -Ev '^_(init|fini)$' | sort | tr '\n' ' ')
[ "$names" = "lv2_descriptor " ] || { echo "exports must be exactly lv2_descriptor, not: $names"; exit 1; }
needed=$(readelf -d "$1" | awk '/NEEDED/ {print $5}' | tr -d '[]' | tr '\n' ' ')
echo "needs: $needed"
if grep -Eq 'libX11|libxcb|libcairo|libfontconfig|libXext' <<<"$needed"; then
    echo "the DSP library must not need a window-system or drawing library"
    exit 1
fi
echo "exports and dependencies ok"
