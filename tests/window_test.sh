#!/bin/sh
# The program in a real window: a whole run under a virtual X server, the
# dialog answered through a FIFO that stays open, a screenshot of the window
# compared pixel by pixel with the screen image that the program wrote, then
# a key pressed in the window, which must end the run with status 1.
#
# usage: window_test.sh VORTAMEL_BINARY SOURCE_DIR
# Needs Xvfb, xdotool and ImageMagick (scripts/deps.sh --test installs them).

bin=$1
src=$2
limit=30            # seconds that any one wait may take
xvfb='' watcher='' prog='' keeper='' tmp=''

say() { echo "window test: $*"; }
fail() {
    say "FAILED: $*"
    if [ -n "$tmp" ] && [ -s "$tmp/run/stderr" ]; then
        say "the program's standard error:"
        sed 's/^/    /' "$tmp/run/stderr"
    fi
    exit 1
}

# Ends a process that this script started: TERM, and KILL if it lingers.
stop() {
    kill "$1" 2>/dev/null || return 0
    n=0
    while kill -0 "$1" 2>/dev/null && [ "$n" -lt 20 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    kill -KILL "$1" 2>/dev/null
    return 0
}

cleanup() {
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
    exec 3>&-
    [ -n "$prog" ] && stop "$prog"
    [ -n "$keeper" ] && wait "$keeper" 2>/dev/null
    [ -n "$xvfb" ] && stop "$xvfb"
    [ -n "$tmp" ] && rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

# Runs the command given until it succeeds, every 0.1 s for at most $limit s.
wait_for() {
    deadline=$(($(date +%s) + limit))
    while ! "$@"; do
        [ "$(date +%s)" -ge $deadline ] && return 1
        sleep 0.1
    done
    return 0
}

[ -x "$bin" ] || fail "no program at '$bin'"
[ -f "$src/examples/single_exp.txt" ] || fail "no example record in '$src/examples'"
for tool in Xvfb xdotool import convert compare identify; do
    command -v $tool >/dev/null 2>&1 ||
        fail "$tool is missing (sh scripts/deps.sh --test installs xvfb, xdotool, imagemagick)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vortamel-window.XXXXXX") || fail "no temporary directory"
mkdir "$tmp/run"
cp "$src/examples/single_exp.txt" "$tmp/run/data.txt"

# A virtual X server on a display number that it picks itself (free of any
# other server), 24-bit colour so that every colour of the screen is exact.
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$tmp/display" \
    </dev/null >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
# Should this script be killed outright, the X server and the temporary
# files must not outlive it (the program ends by itself at the end of its
# input, when the FIFO's last writer is gone).
script=$$
(
    while kill -0 $script 2>/dev/null; do sleep 1; done
    kill "$xvfb"
    sleep 1
    rm -rf "$tmp"
) </dev/null >/dev/null 2>&1 &
watcher=$!
display_ready() { [ -s "$tmp/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
wait_for display_ready
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(tail -n 3 "$tmp/xvfb.log")"
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
# No session bus: nothing may start a bus daemon that outlives the test.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
say "virtual X server on display $DISPLAY"

# The dialog goes through a FIFO that this script keeps open for reading and
# writing, so the program never sees the end of its input: its key wait can
# only end by a key in the window.
mkfifo "$tmp/answers" || fail "no FIFO"
exec 3<>"$tmp/answers"
(
    exec 3>&-
    cd "$tmp/run" || exit
    # In a sanitizer build: the system's GL driver, which the window loads,
    # leaks a few hundred bytes; the program's own memory is checked by the
    # headless tests.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    export ASAN_OPTIONS
    "$bin" <"$tmp/answers" >stdout 2>stderr &
    echo $! >"$tmp/pid"
    wait $!
    echo $? >"$tmp/status"
) >/dev/null 2>&1 &
keeper=$!
wait_for test -s "$tmp/pid" || fail "the program did not start"
prog=$(cat "$tmp/pid")
printf 'data.txt\nres.txt\n' >&3

exited() { [ -s "$tmp/status" ]; }
window_shown() {
    exited && fail "the program ended (status $(cat "$tmp/status")) before its window was shown"
    xdotool search --onlyvisible --name '^Vortamel$' >"$tmp/windows" 2>/dev/null
}
if ! wait_for window_shown; then
    [ -e "$tmp/run/res.txt" ] || fail "no window within $limit s, and no results file: the dialog did not end"
    fail "no window named Vortamel within $limit s"
fi
win=$(head -n 1 "$tmp/windows")
say "window $win is shown"

image_written() {
    exited && fail "the program ended (status $(cat "$tmp/status")) before the key wait"
    [ -s "$tmp/run/res.png" ]
}
wait_for image_written || fail "no screen image res.png within $limit s"
[ "$(identify -format '%w %h' "$tmp/run/res.png")" = "640 480" ] ||
    fail "res.png is not 640 x 480"
say "screen image res.png written"

# The window shows the 640 x 480 screen magnified by a whole factor, each
# pixel a square: magnify the image by the same factor and compare them.
# The window is drawn once more when the key wait begins, so look again
# until the two agree or the time is up.
ae=
window_matches() {
    exited && fail "the program ended (status $(cat "$tmp/status")) during the key wait"
    import -silent -window "$win" "png:$tmp/shot.png" 2>/dev/null || return 1
    size=$(identify -format '%w %h' "$tmp/shot.png") || return 1
    w=${size% *} h=${size#* }
    scale=$((w / 640))
    if [ "$scale" -lt 1 ] || [ "$w" -ne $((640 * scale)) ] || [ "$h" -ne $((480 * scale)) ]; then
        fail "the window is $w x $h, not 640 x 480 times a whole factor"
    fi
    [ -s "$tmp/expected.png" ] ||
        convert "$tmp/run/res.png" -sample "${w}x$h!" -alpha off "png24:$tmp/expected.png" ||
        fail "cannot magnify res.png"
    ae=$(compare -metric AE "$tmp/expected.png" "$tmp/shot.png" null: 2>&1)
    [ "$ae" = 0 ]
}
if ! wait_for window_matches; then
    [ -n "$ae" ] || fail "no screenshot of the window could be taken"
    fail "the window differs from res.png magnified $scale times in $ae pixels"
fi
say "the window shows res.png pixel for pixel, magnified $scale times"

# A real key press (through the XTEST extension) into the focused window.
xdotool windowfocus --sync "$win" key q || fail "xdotool could not press a key in the window"
say "key q pressed in the window"
limit=10
wait_for exited || fail "the program still waits $limit s after the key in its window"
prog=
status=$(cat "$tmp/status")
[ "$status" = 1 ] || fail "exit status $status, not 1"
say "the program ended with status 1"

if ! grep -q 'Results written to output' "$tmp/run/stdout" ||
    ! grep -q 'Press a key to quit\.\.\.' "$tmp/run/stdout"; then
    fail "the closing lines are missing from standard output"
fi
# Standard error holds the name of the image, and nothing else.
printf '\nvortamel: screen image written to %s\n' "'res.png'" | cmp -s - "$tmp/run/stderr" ||
    fail "standard error holds more than the image's name"
say "passed"
exit 0
