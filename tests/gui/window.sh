#!/usr/bin/env bash
# The window opens centred at its size with the button above the label, and
# closing it ends the program with status 0 having created nothing; without
# a display the program ends with status 1, as README.md says, having
# created nothing either.
set -euo pipefail
binary=$1
xclose=$2
. "$(dirname "$0")/lib.sh"

begin_run
mkdir "$work/home" "$work/here"
export HOME="$work/home"
cd "$work/here"

"$binary" &
pid=$!
window=$(wait_window "ZM Manager")

read -r x y width height < <(geometry "$window")
[ "${width}x$height" = 180x250 ] || fail "client area ${width}x${height}, expected 180x250"
[ "$x,$y" = "$(((1024 - 180) / 2)),$(((768 - 250) / 2))" ] || fail "window at $x,$y, not centred"

frame=$(children "$window")
[ "$(echo "$frame" | wc -l)" = 1 ] || fail "expected one frame in the window"
# The toolkit creates child windows in order, so the button has the lower id.
mapfile -t widgets < <(for id in $(children "$frame"); do printf "%d\n" "$id"; done | sort -n)
[ "${#widgets[@]}" = 2 ] || fail "expected a button and a label in the frame"
read -r _ button_y _ button_h < <(geometry "${widgets[0]}")
read -r _ label_y _ _ < <(geometry "${widgets[1]}")
[ "$button_y" -lt "$label_y" ] || fail "the button does not stand above the label"
[ "$((button_y + button_h))" -le "$label_y" ] || fail "the button overlaps the label"

# The window is drawn in the font with the Windows font's metrics (textfit
# measures that its lines fit), which the font library has mapped.
grep -q 'LiberationSans-Regular' "/proc/$pid/maps" || fail "the window is not drawn in Liberation Sans"

"$xclose" "$window"
expect_exit "$pid" 0
[ -z "$(ls -A "$work/here")" ] || fail "files were created: $(ls -A "$work/here")"
[ -z "$(ls -A "$work/home")" ] || fail "settings were written: $(ls -A "$work/home")"
status=0
DISPLAY='' "$binary" 2>"$work/no-display.err" || status=$?
[ "$status" = 1 ] || fail "without a display the status is $status, expected 1"
grep -q 'unable to open display' "$work/no-display.err" || fail "without a display: $(cat "$work/no-display.err")"
[ -z "$(ls -A "$work/here")" ] || fail "files were created without a display: $(ls -A "$work/here")"
echo "window test passed"
