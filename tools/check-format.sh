#!/usr/bin/env bash
# Checks that every C++ file of the source tree is formatted as .clang-format says.
set -eu
cd "$1"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
clang-format --dry-run --Werror $files
echo "format ok"
