#!/usr/bin/env bash
# A plain CMake configure, build and install into a temporary prefix (no Makefile), then the
# plug-in, the LV2 bundle and the tools are where the README says, the installed tool reads the
# installed plug-in and lilv finds the installed bundle by its URI.
#   tests/install_test.sh SOURCE_DIR SCRATCH_DIR
set -eu
source=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
build=$scratch/build
prefix=$scratch/prefix
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFENNOMAR_TESTS=OFF >"$scratch/configure.log"
cmake --build "$build" -j "$(nproc)" >"$scratch/build.log"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
lv2_files="lib/lv2/Fennomar.lv2/manifest.ttl lib/lv2/Fennomar.lv2/fennomar.ttl lib/lv2/Fennomar.lv2/presets.ttl
    lib/lv2/Fennomar.lv2/fennomar_dsp.so"
vst3_files="lib/vst3/Fennomar.vst3/Contents/x86_64-linux/Fennomar.so"
for file in lib/vst/Fennomar.so lib/clap/Fennomar.clap bin/fennomar-info bin/fennomar-render $lv2_files $vst3_files; do
    if [ ! -f "$prefix/$file" ]; then
        echo "missing after install: <prefix>/$file"
        exit 1
    fi
done
"$prefix/bin/fennomar-info" "$prefix/lib/vst/Fennomar.so" | grep -q 'qel417(Fennomar)'
"$prefix/bin/fennomar-render" --help >/dev/null
LV2_PATH="$prefix/lib/lv2" lv2info urn:qel:fennomar | grep -q 'Name: *Fennomar'
nm -D --defined-only "$prefix/lib/clap/Fennomar.clap" | grep -q ' clap_entry$'
nm -D --defined-only "$prefix/lib/vst3/Fennomar.vst3/Contents/x86_64-linux/Fennomar.so" | grep -q ' T GetPluginFactory$'
rm -rf "$scratch"
echo "installed: lib/vst/Fennomar.so lib/lv2/Fennomar.lv2 lib/vst3/Fennomar.vst3 lib/clap/Fennomar.clap bin/fennomar-info bin/fennomar-render"
