#!/bin/sh
# Runs a command inside a private X server with a window manager: JUCE's X11 windows need a
# window manager's atoms, and bare Xvfb lacks them. Used for tests that need real windows.
# Xvfb has no font files here, only its built-in "fixed" font, which evilwm is told to use.
exec xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    evilwm --fn fixed >/dev/null 2>&1 &
    wm=$!
    # Wait until the window manager has announced itself (its atoms exist from then on).
    if command -v xprop >/dev/null 2>&1; then
        i=0
        while [ $i -lt 100 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
            sleep 0.05
            i=$((i + 1))
        done
    else
        sleep 1
    fi
    "$@"
    rc=$?
    kill "$wm" 2>/dev/null
    exit $rc' with-display "$@"
