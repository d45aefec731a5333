#!/usr/bin/env bash
# Renders the built-in demo with every factory program of the plug-in in BUILD into FOLDER,
# one WAV file per program named from its number and name, and prints each file's summary.
# Usage: tools/render-demo.sh BUILD FOLDER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD FOLDER" >&2; exit 2; }
build=$1 folder=$2
render=$build/cli/fennomar-render
[ -x "$render" ] || { echo "$render: not built" >&2; exit 1; }
mkdir -p "$folder"

# "program  3   E.Guitar 1" lines of --info: number, then the name (which may hold spaces).
mapfile -t programs < <("$render" --info </dev/null | sed -n 's/^program *\([0-9][0-9]*\) *\(.*\)$/\1 \2/p')
[ ${#programs[@]} -gt 0 ] || { echo "$render --info lists no programs" >&2; exit 1; }

echo "== the demo with each factory program, in $folder/"
for entry in "${programs[@]}"; do
    number=${entry%% *} name=${entry#* }
    # Letters, digits, dot, dash and underscore only: safe on every file system.
    safe=$(printf '%s' "$name" | sed 's/[^A-Za-z0-9._-]/_/g')
    file=$(printf '%s/%02d_%s.wav' "$folder" "$number" "$safe")
    "$render" --demo --program "$number" -o "$file" </dev/null
done
