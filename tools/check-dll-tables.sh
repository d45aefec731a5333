#!/usr/bin/env bash
# Checks the Windows DLL's tables: it exports VSTPluginMain and main at one address (or, with
# more arguments, exactly the functions named there) and imports only Windows system DLLs and
# the C runtime (no MinGW runtime DLL).
#   tools/check-dll-tables.sh DLL [NAME...]
set -eu
dll=$1
shift
wanted=("$@")
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
allowed='^(KERNEL32|USER32|GDI32|SHELL32|OLE32|MSVCRT|ADVAPI32)\.DLL$'
status=0
imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')
echo "imports: $(echo $imports)"
for name in $imports; do
    upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
    if ! printf '%s' "$upper" | grep -Eq "$allowed"; then
        echo "unexpected import: $name"
        status=1
    fi
done
exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[ *[0-9]+\] ' | awk '{print $NF}' | sort)
echo "exports: $(echo $exports)"
if [ ${#wanted[@]} -gt 0 ]; then
    expected=$(printf '%s\n' "${wanted[@]}" | sort | tr '\n' ' ')
    [ "$(echo $exports) " = "$expected" ] || { echo "exports must be exactly: $expected"; status=1; }
    [ $status -eq 0 ] && echo "DLL tables ok"
    exit $status
fi
[ "$(echo $exports)" = "VSTPluginMain main" ] || { echo "exports must be exactly VSTPluginMain and main"; status=1; }
rvas=$(printf '%s\n' "$dump" | sed -n '/Export Address Table --/,/^$/p' | grep -Eo '\+base\[ *[0-9]+\] [0-9a-f]+' | awk '{print $NF}' | sort -u | wc -l)
[ "$rvas" -eq 1 ] || { echo "the two exports must share one address"; status=1; }
[ $status -eq 0 ] && echo "DLL tables ok"
exit $status
