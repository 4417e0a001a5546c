#!/usr/bin/env bash
# The program's own boxes where the window cannot show them: the toolkit
# fails (a preloaded shim throws) before the display is open, while the
# toolkit is being made, before the main window is whole, or after it has
# gone. Each failure ends the program
# with the last handler's box and status 255: a box of the application's own
# with one button, OK, while the toolkit has a display, else the box's text on
# standard error; never a crash. The failure's text holds "%", which shows
# as it stands.
#
#   boxes.sh PROGRAM LABELSPY THROWAT XCLOSE SCENARIO
#   boxes.sh --list    the scenarios, one a line: each is a function scenario_NAME
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

# Starts the program in its own empty folder with the shim failing at $1.
start_failing_at() {
  failure="the toolkit failed at $1, 100%s%n%d%% done"
  (cd "$work/here" && ZM_THROW_AT=$1 LD_PRELOAD="$preload" exec "$binary") 2>"$work/stderr" &
  pid=$!
}

# The box the last handler shows for the failure.
box_text() {
  printf '%s' "${texts[unexpectedFailure]}$failure${remedies[unexpectedFailure]}"
}

# Fails unless the program ended with status 255, wrote the whole box to
# standard error and made nothing.
box_on_stderr() {
  expect_exit "$pid" 255 30
  [[ $(<"$work/stderr") == *"${texts[processFailed]}"$'\n'"$(box_text)"* ]] ||
    fail "standard error does not hold the box: $(<"$work/stderr")"
  [ -z "$(ls -A "$work/here")" ] || fail "files were made: $(ls -A "$work/here")"
}

scenario_open-display() {
  start_failing_at open-display
  box_on_stderr
}

scenario_make-toolkit() {
  start_failing_at make-toolkit
  box_on_stderr
}

scenario_first-button() {
  # The application's box, not the window's, which is not made yet.
  preload="$spy $thrower"
  start_failing_at first-button
  local box shown
  box=$(wait_window "${texts[processFailed]}" 30 "$pid")
  shown=$'--\n'"$(<"$ZM_LABEL_LOG")"$'\n'
  [[ $shown == *$'--\n'"$(box_text)"$'\n--\n'* ]] ||
    fail "the box does not show: $(box_text)"$'\n'"labels shown: $(<"$ZM_LABEL_LOG")"
  [ "${shown##*$'--\n'"$(box_text)"$'\n--\n'}" = $'button: &OK\n--\n' ] ||
    fail "the box has other buttons than OK: ${shown##*$'--\n'"$(box_text)"$'\n--\n'}"
  press_ok "$box"
  expect_exit "$pid" 255 30
  [ -z "$(ls -A "$work/here")" ] || fail "files were made: $(ls -A "$work/here")"
}

scenario_close-display() {
  # The window closed without a run: the display's close fails as the
  # application ends, after the window and its box have gone.
  start_failing_at close-display
  "$xclose" "$(wait_window "ZM Manager" 20 "$pid")"
  box_on_stderr
}

if [ "${1:-}" = --list ]; then
  declare -F | sed -n 's/^declare -f scenario_//p'
  exit 0
fi
binary=$1
spy=$2
thrower=$3
xclose=$4
scenario=$5
declare -F "scenario_$scenario" >/dev/null || fail "unknown scenario $scenario"

begin_run
mkdir "$work/here"
export ZM_LABEL_LOG="$work/labels"
preload=$thrower
"scenario_$scenario"
echo "$scenario passed"
