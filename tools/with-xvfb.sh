#!/usr/bin/env bash
# Runs a command on a private Xvfb display that is started for it and stopped afterwards,
# whatever the result. It does not reset when its last client leaves (a test closes every
# connection between cases). The server picks a free display number itself, so that runs side by
# side never share one.
#   tools/with-xvfb.sh COMMAND [ARGS...]
set -u
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" </dev/null >/dev/null 2>&1 &
server=$!
read -r -t 20 number <"$dir/display" || number=""
rm -rf "$dir"
if [ -z "$number" ]; then
    kill "$server" 2>/dev/null
    echo "Xvfb did not start" >&2
    exit 1
fi
DISPLAY=":$number" "$@" </dev/null
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
