#!/usr/bin/env bash
# Fails on any include that points up or sideways in the layer order: a file in a layer may
# include only headers of its own folder and of the layers listed before it. Tests,
# benchmarks and tools may include anything. The order is that of layers.txt, which the build
# reads too.
#   tools/check-layers.sh SOURCE_DIR
set -u
root=${1:-.}
mapfile -t layers < <(grep -oE '^[a-z0-9]+' "$root/layers.txt")
[ ${#layers[@]} -gt 0 ] || { echo "no layers in $root/layers.txt"; exit 1; }
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
    layer=${layers[i]}
    [ -d "$root/$layer" ] || continue
    allowed=("${layers[@]:0:i+1}")
    while IFS=: read -r file line text; do
        target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
        folder=${target%%/*}
        [ "$folder" = "$target" ] && folder=$layer  # a header of the same folder, named plainly
        ok=0
        for a in "${allowed[@]}"; do [ "$folder" = "$a" ] && ok=1; done
        if [ $ok -eq 0 ]; then
            echo "$file:$line: $layer includes $target (layer $folder is not below $layer)"
            status=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/$layer" --include='*.h' --include='*.cpp')
done
[ $status -eq 0 ] && echo "includes follow the layer order: ${layers[*]}"
exit $status
