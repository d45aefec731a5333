#!/usr/bin/env bash
# Checks that the Linux plug-in exports VSTPluginMain and main at one address and no other
# function of its own; with a second argument (the CLAP file's clap_entry), that the library
# exports that one data symbol and no function.
#   tools/check-so-exports.sh LIBRARY [DATA_SYMBOL]
set -eu
if [ $# -ge 2 ]; then
    functions=$(nm -D --defined-only "$1" | awk '$2 == "T" || $2 == "W" {print $3}' | grep -Ev '^_(init|fini)$' || true)
    data=$(nm -D --defined-only "$1" | awk '$2 ~ /^[DRB]$/ {print $3}' | grep -Ev '^(_edata|_end|__bss_start)$|^__odr_asan' || true)
    echo "functions: $(echo $functions)"
    echo "data: $(echo $data)"
    [ -z "$functions" ] || { echo "the library must export no function"; exit 1; }
    [ "$(echo $data)" = "$2" ] || { echo "the library must export exactly $2"; exit 1; }
    echo "exports ok"
    exit 0
fi
symbols=$(nm -D --defined-only "$1" | awk '$2 == "T" || $2 == "W" {print $1, $3}' | grep -Ev ' _(init|fini)$' | sort -k2)
echo "$symbols"
names=$(echo "$symbols" | awk '{print $2}' | sort | tr '\n' ' ')
[ "$names" = "VSTPluginMain main " ] || { echo "exports must be exactly VSTPluginMain and main"; exit 1; }
[ "$(echo "$symbols" | awk '{print $1}' | sort -u | wc -l)" -eq 1 ] || { echo "the two exports must share one address"; exit 1; }
echo "exports ok"
