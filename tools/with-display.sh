#!/bin/sh
# Runs a command inside a private X server with a window manager: JUCE's X11 windows need a
# window manager's atoms, and bare Xvfb lacks them. Used for tests that need real windows.
# Xvfb picks a free display number itself (-displayfd), so parallel runs never share a server.
# It has no font files here, only its built-in "fixed" font, which evilwm is told to use.
set -u
dir=$(mktemp -d)
trap 'kill "$wm" "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
wm=
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!

i=0
while [ ! -s "$dir/display" ]; do
    i=$((i + 1))
    if [ $i -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "with-display: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(cat "$dir/display")"
export DISPLAY

# Wait until the window manager has announced itself (its atoms exist from then on); one that
# dies on the way is started again.
wmUp() {
    if command -v xprop >/dev/null 2>&1; then
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
    else
        sleep 1
    fi
}

attempt=0
i=0
until [ -n "$wm" ] && kill -0 "$wm" 2>/dev/null && wmUp; do
    i=$((i + 1))
    if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null || [ $i -gt 1200 ]; then
        attempt=$((attempt + 1))
        if [ $attempt -gt 3 ] || [ $i -gt 1200 ]; then
            echo "with-display: the window manager did not start" >&2
            cat "$dir/wm.log" >&2
            exit 1
        fi
        evilwm --fn fixed >"$dir/wm.log" 2>&1 &
        wm=$!
    fi
    sleep 0.05
done

"$@"
