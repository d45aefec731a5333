#!/usr/bin/env bash
# Writes an .fxp and an .fxb with fennomar-render and reads them back with npm's
# vst2-preset-parser, installed on first use into the given folder of the build directory.
# Usage: preset_reader_test.sh RENDER NPM_FOLDER SCRATCH_FOLDER
set -eu
render=$1 npm_folder=$2 scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$npm_folder/node_modules/vst2-preset-parser/index.js" ]; then
    if ! command -v npm >/dev/null || ! npm install --prefix "$npm_folder" --no-audit --no-fund --loglevel=error \
            vst2-preset-parser@0.1.1 >/dev/null; then
        echo "cannot install vst2-preset-parser with npm: skipped"
        exit 77
    fi
fi
rm -rf "$scratch" && mkdir -p "$scratch"
"$render" --program 9 --save-preset "$scratch/program.fxp" </dev/null
"$render" --save-preset "$scratch/bank.fxb" </dev/null
name=$("$render" --info </dev/null | awk '$1 == "program" && $2 == "9" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }')
node "$here/check_presets.js" "$npm_folder/node_modules" "$scratch/program.fxp" "$name" "$scratch/bank.fxb"
