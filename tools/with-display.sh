#!/bin/sh
# Runs a command inside a private X server with a window manager: JUCE's X11 windows need a
# window manager's atoms, and bare Xvfb lacks them. Used for tests that need real windows.
# Display numbers start at 100 and vary with the process id: JUCE falls back to ":0.0" when no
# DISPLAY is set, so the low numbers are left alone for headless tests. A number in use makes
# Xvfb exit at once (its lock file is taken atomically) and the next one is tried; -displayfd
# tells when the server is ready.
# It has no font files here, only its built-in "fixed" font, which evilwm is told to use.
# ORRINVALE_SCREEN sets the screen's size and depth (default 1280x800x24): a host's GUI may need more.
set -u
dir=$(mktemp -d)
wm=
xvfb=
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$dir"' EXIT

# How long the X server and the window manager may take to come up: far beyond what a loaded
# machine needs, so that only a hang reaches it.
hangLimit=120
deadline() { echo $(($(date +%s) + hangLimit)); }

n=$((100 + $$ % 800))
tries=0
while :; do
    : >"$dir/display"
    Xvfb ":$n" -displayfd 3 -screen 0 "${ORRINVALE_SCREEN:-1280x800x24}" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
    xvfb=$!
    end=$(deadline)
    while [ ! -s "$dir/display" ] && kill -0 "$xvfb" 2>/dev/null && [ "$(date +%s)" -lt "$end" ]; do
        sleep 0.05
    done
    if [ -s "$dir/display" ]; then
        break
    fi
    kill "$xvfb" 2>/dev/null
    tries=$((tries + 1))
    if [ $tries -gt 20 ]; then
        echo "with-display: Xvfb did not start" >&2
        exit 1
    fi
    n=$((n + 1))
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
end=$(deadline)
until [ -n "$wm" ] && kill -0 "$wm" 2>/dev/null && wmUp; do
    late=0
    [ "$(date +%s)" -lt "$end" ] || late=1
    if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null || [ $late = 1 ]; then
        attempt=$((attempt + 1))
        if [ $attempt -gt 3 ] || [ $late = 1 ]; then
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
