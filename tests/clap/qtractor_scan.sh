#!/usr/bin/env bash
# Qtractor's plug-in scanner lists the CLAP file with its name, ports and flags. Skipped (77)
# where Debian's qtractor is not installed.
#   tests/clap/qtractor_scan.sh PLUGIN.clap EXPECTED_FLAGS [SANITIZER_RUNTIME]
set -u
plugin=$1
flags=$2
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
if [ ! -x "$scanner" ]; then
    echo "skipped: $scanner not found (Debian package qtractor)"
    exit 77
fi
# A sanitized plug-in needs its runtime loaded first in a program built without it.
preload=()
[ -n "${3:-}" ] && preload=(env LD_PRELOAD="$3" ASAN_OPTIONS=detect_leaks=0)
line=$(echo "CLAP:$plugin" | QT_QPA_PLATFORM=offscreen timeout 60 "${preload[@]}" "$scanner" 2>/dev/null | grep '^CLAP|')
echo "$line"
# name | audio ins:outs | MIDI ins:outs | parameter ins:outs | flags | path
expected="CLAP|Fennomar|0:2|1:0|7:0|$flags|$plugin|"
case "$line" in
"$expected"*) echo "listed as expected" ;;
*) echo "expected a line starting with $expected"; exit 1 ;;
esac
