#!/usr/bin/env bash
# served.sh PROGRAM XCLOSE: while the tool waits for the download program the
# window is drawn again after it was moved off the screen and back (the X
# server keeps nothing of a window's contents off the screen), and a click
# of the button, its hot key or a close changes nothing: the run goes on to
# its end.
set -euo pipefail
binary=$1
xclose=$2
. "$(dirname "$0")/lib.sh"

begin_run
"$(dirname "$0")/../../scripts/demo-fixture" "$work"
desk="$work/desktop"
export ZMINSTALL_DEVICE="$work/device"
# The download program waits until the test lets it go on, and gives up once
# the run's folder is gone, whatever ended the test.
mv "$desk/InstallManager.exe" "$work/downloader"
write_downloader "$desk/InstallManager.exe" "echo started >>../started
while [ ! -e ../go-on ] && [ -e ../started ]; do sleep 0.1; done
exec '$work/downloader'"

# The window's pixels, as a checksum.
pixels() { import -window "$1" -depth 8 rgb:- | cksum; }

# True when window $1 shows the pixels $2 within $3 seconds.
shows_within() {
  local deadline=$((SECONDS + $3))
  until [ "$(pixels "$1")" = "$2" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

start_in "$desk" 20 "$binary"
read -r x y _ _ < <(geometry "$window")
click_button "$window"
deadline=$((SECONDS + 30))
until [ -e "$work/started" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the download program never started"
  sleep 0.1
done
# Settled: the same pixels twice in a row.
drawn=$(pixels "$window")
deadline=$((SECONDS + 20))
until sleep 0.5 && [ "$(pixels "$window")" = "$drawn" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the window never settled"
  drawn=$(pixels "$window")
done

xdotool windowmove "$window" -1000 "$y"
xdotool windowmove "$window" "$x" "$y"
shows_within "$window" "$drawn" 10 || fail "the window was not drawn again during the wait"

# Input is dropped while the run lasts: neither starts anything nor ends it.
click_button "$window"
xdotool windowfocus --sync "$window"
xdotool key --window "$window" alt+c
"$xclose" "$window"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the tool ended during the wait"
touch "$work/go-on"
expect_exit "$pid" 0 60
pid=
[ "$(wc -l <"$work/started")" = 1 ] || fail "the download program started $(wc -l <"$work/started") times"
mv "$work/downloader" "$desk/InstallManager.exe"
expect_demo_result "$work"
echo "served test passed"
