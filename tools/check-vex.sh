#!/usr/bin/env bash
# Checks that no baseline code of a built library holds a VEX or EVEX instruction: every
# function whose code holds a v-prefixed SIMD instruction or a mask-register operation must be
# an AVX unit's (its name carries Avx2 or Avx512: the units' functions, tags and traits). A
# baseline function with such code would stop the plug-in on a processor without the feature,
# e.g. an inline function of a shared header whose copy from an AVX unit the linker kept.
# Usage: check-vex.sh LIBRARY   (a Linux .so, or a Windows DLL read with the MinGW objdump)
set -eu
library=$1
objdump=objdump
if [ "$(head -c 2 "$library")" = "MZ" ]; then objdump=x86_64-w64-mingw32-objdump; fi
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
"$objdump" -d -C --no-show-raw-insn "$library" >"$listing"
functions=$(grep -c '^[0-9a-f]* <.*>:$' "$listing" || true)
if [ "$functions" -lt 100 ]; then
    echo "check-vex: $library: only $functions named functions (stripped?); nothing to check" >&2
    exit 1
fi
# Each function that holds such an instruction, with the first one found.
offenders=$(awk '
    /^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name); next }
    /\t(v[a-z0-9]+|k[a-z]+)( |$)/ {
        if (name ~ /Avx2|Avx512/ || (name in seen)) next
        seen[name] = 1
        print name "    (" $0 ")"
    }' "$listing")
if [ -n "$offenders" ]; then
    echo "check-vex: baseline functions of $library with VEX/EVEX instructions:" >&2
    echo "$offenders" >&2
    exit 1
fi
avx=$(awk '/^[0-9a-f]+ <.*(Avx2|Avx512).*>:$/ { n++ } END { print n + 0 }' "$listing")
echo "check-vex: $library: $functions functions, $avx of the AVX units, no VEX code elsewhere"
