#!/usr/bin/env bash
# Checks that no baseline code of a built library holds a VEX or EVEX instruction: every
# function whose code holds a v-prefixed SIMD instruction or a mask-register operation must be
# an AVX unit's (its name carries Avx2 or Avx512: the units' functions, tags and traits). A
# baseline function with such code would stop the plug-in on a processor without the feature,
# e.g. an inline function of a shared header whose copy from an AVX unit the linker kept.
# With the objects of the build after the library, it also checks that no AVX unit's object
# defines a shared (weak or COMDAT) function outside its own names: whichever copy the linker
# keeps today, another link order could keep that one.
# Usage: check-vex.sh LIBRARY [OBJECT...]   (a Linux .so, or a Windows DLL read with the MinGW
# objdump; the objects of the AVX units are picked from the list by name)
set -eu
library=$1
shift
objdump=objdump
nm=nm
if [ "$(head -c 2 "$library")" = "MZ" ]; then
    objdump=x86_64-w64-mingw32-objdump
    nm=x86_64-w64-mingw32-nm
fi
shared=""
checked=0
for object in "$@"; do
    case "$object" in
    *_avx2.cpp.o | *_avx512.cpp.o | *_avx2.cpp.obj | *_avx512.cpp.obj) ;;
    *_avx2_*.cpp.o | *_avx512_*.cpp.o | *_avx2_*.cpp.obj | *_avx512_*.cpp.obj) ;;
    *) continue ;;
    esac
    # ELF: weak function definitions (W); COFF: the functions of COMDAT sections (.text$name).
    symbols=$("$nm" -C --defined-only "$object")
    sections=$("$objdump" -t "$object")
    checked=$((checked + 1))
    found=$({ echo "$symbols" | awk '$2 == "W" { $1 = ""; $2 = ""; print }'
        echo "$sections" | awk '/\(sec/ && /\.text\$/ { print $NF }'; } |
        grep -v 'Avx2\|Avx512' | grep -v '^ *$' || true)
    if [ -n "$found" ]; then shared="$shared$(basename "$object"):$(echo "$found" | sed 's/^ */ /')
"; fi
done
if [ -n "$shared" ]; then
    echo "check-vex: AVX units that define shared functions outside their own names:" >&2
    printf '%s' "$shared" >&2
    exit 1
fi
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
echo "check-vex: $library: $functions functions, $avx of the AVX units, no VEX code elsewhere;" \
    "$checked AVX objects define no shared function"
