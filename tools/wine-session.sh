#!/usr/bin/env bash
# Starts or stops the Wine prefix, its persistent wineserver and an Xvfb display for the
# Windows tests, all detached from the caller's standard streams so that nothing that
# reads a test's output through a pipe waits for Wine's background processes.
#   tools/wine-session.sh start BUILD_DIR   prints the environment to use (eval it)
#   tools/wine-session.sh stop BUILD_DIR
set -eu
action=$1
build=$(cd "$2" && pwd)
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
display_file="$build/xvfb.display"

case "$action" in
start)
    mkdir -p "$WINEPREFIX"
    if [ ! -f "$display_file" ] || ! kill -0 "$(cut -d' ' -f2 "$display_file")" 2>/dev/null; then
        for n in $(seq 90 140); do
            [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
            setsid Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
            echo ":$n $!" > "$display_file"
            break
        done
        for _ in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$(cut -d' ' -f1 "$display_file" | tr -d :)" ] && break
            sleep 0.1
        done
    fi
    export DISPLAY=$(cut -d' ' -f1 "$display_file")
    setsid wineserver -p </dev/null >/dev/null 2>&1 || true
    setsid /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 &
    # wineboot has finished once the prefix holds its registry.
    for _ in $(seq 1 300); do
        [ -f "$WINEPREFIX/system.reg" ] && break
        sleep 0.1
    done
    echo "export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' DISPLAY='$DISPLAY'"
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ -f "$display_file" ]; then
        kill "$(cut -d' ' -f2 "$display_file")" 2>/dev/null || true
        rm -f "$display_file"
    fi
    ;;
esac
