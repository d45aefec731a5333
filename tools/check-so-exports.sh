#!/usr/bin/env bash
# Checks that the Linux plug-in exports VSTPluginMain and main at one address and no other
# function of its own; with more arguments, exactly the symbols named there (functions or
# data, any addresses: the CLAP file exports its entry as a data symbol).
#   tools/check-so-exports.sh LIBRARY [NAME...]
set -eu
library=$1
shift
if [ $# -gt 0 ]; then
    names=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TWDRB]$/ {print $3}' |
        grep -Ev '^(_init|_fini|_edata|_end|__bss_start)$|^__odr_asan' | sort | tr '\n' ' ' || true)
    wanted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    echo "exports: $names"
    [ "$names" = "$wanted" ] || { echo "exports must be exactly: $wanted"; exit 1; }
    echo "exports ok"
    exit 0
fi
set -- "$library"
symbols=$(nm -D --defined-only "$1" | awk '$2 == "T" || $2 == "W" {print $1, $3}' | grep -Ev ' _(init|fini)$' | sort -k2)
echo "$symbols"
names=$(echo "$symbols" | awk '{print $2}' | sort | tr '\n' ' ')
[ "$names" = "VSTPluginMain main " ] || { echo "exports must be exactly VSTPluginMain and main"; exit 1; }
[ "$(echo "$symbols" | awk '{print $1}' | sort -u | wc -l)" -eq 1 ] || { echo "the two exports must share one address"; exit 1; }
echo "exports ok"
