#!/usr/bin/env bash
# Runs the cross-built tests of BUILD_DIR under Wine, on a private prefix and Xvfb display
# that are stopped again afterwards, whatever the result.
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
eval "$("$here/wine-session.sh" start "$build")"
ctest --test-dir "$build" --output-on-failure --timeout 600 </dev/null
status=$?
"$here/wine-session.sh" stop "$build"
exit $status
