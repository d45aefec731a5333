#!/usr/bin/env bash
# A plain CMake configure, build and install into a temporary prefix (no Makefile), then the
# plug-in and the tools are where the README says, and the installed tool reads the
# installed plug-in.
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
for file in lib/vst/Fennomar.so lib/vst3/Fennomar.vst3/Contents/x86_64-linux/Fennomar.so bin/fennomar-info \
    bin/fennomar-render; do
    if [ ! -f "$prefix/$file" ]; then
        echo "missing after install: <prefix>/$file"
        exit 1
    fi
done
"$prefix/bin/fennomar-info" "$prefix/lib/vst/Fennomar.so" | grep -q 'qel417(Fennomar)'
"$prefix/bin/fennomar-render" --help >/dev/null
nm -D --defined-only "$prefix/lib/vst3/Fennomar.vst3/Contents/x86_64-linux/Fennomar.so" | grep -q ' T GetPluginFactory$'
rm -rf "$scratch"
echo "installed: lib/vst/Fennomar.so lib/vst3/Fennomar.vst3 bin/fennomar-info bin/fennomar-render"
