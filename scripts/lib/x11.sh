# Driving the program in an X server of its own, for the demonstration, the
# screenshots, the benchmarks and the GUI tests. Sourced; the caller sets its
# own shell options, -e among them: a helper fails by ending its shell.
# shellcheck shell=bash

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts an X server of the caller's own and points DISPLAY at it.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  read -r -t 20 number <"$fifo" || fail "Xvfb did not start"
  rm -f "$fifo"
  export DISPLAY=":$number"
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}

# Prints the id of the visible window whose title is exactly $1, waiting up to
# $2 seconds, or until process $3 (when given) has ended.
wait_window() {
  local title=$1 limit=${2:-20} watched=${3:-} id
  local deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -z "$watched" ] || kill -0 "$watched" 2>/dev/null ||
      fail "process $watched ended without a window titled '$title'"
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null || true); do
      if [ "$(xdotool getwindowname "$id")" = "$title" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  fail "no window titled '$title' within ${limit}s"
}

# Starts the command $3... in folder $1 and waits up to $2 seconds for the
# program's main window: its process is $pid, the window $window. An
# environment of the command's own goes before it through env.
start_in() {
  (cd "$1" && exec "${@:3}") &
  pid=$!
  # shellcheck disable=SC2034 # the caller's, as $pid is
  window=$(wait_window "ZM Manager" "$2")
}

# Prints "x y width height" of a window, x and y relative to the screen.
geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width:/ {w=$NF} /^  Height:/ {h=$NF} END {print x, y, w, h}'
}

# Prints the ids of a window's children.
children() {
  xwininfo -children -id "$1" | awk '/^ +0x[0-9a-f]+ / {print $1}'
}

# Clicks the middle of window $1, $2 pixels below its top edge.
click_at() {
  local x y w h
  read -r x y w h < <(geometry "$1")
  xdotool mousemove "$((x + w / 2))" "$((y + $2))" click 1
}

# Clicks the install button of the Linux program's main window $1. Each of
# the toolkit's widgets is an X window: the button is the first child of the
# window's frame, which the toolkit creates first, so it has the lowest id.
click_button() {
  local frame button h id
  frame=$(children "$1")
  button=$(for id in $(children "$frame"); do printf '%d\n' "$id"; done | sort -n | head -n 1)
  read -r _ _ _ h < <(geometry "$button")
  click_at "$button" "$((h / 2))"
}

# Presses OK in the Linux program's error box $1, by its key.
press_ok() {
  xdotool windowfocus --sync "$1"
  xdotool key --window "$1" Return
}

# The wine path of a Linux path, as the Windows program and its tools take it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Under wine the toolkit draws every widget into the one X window of a
# top-level window. That X window is the client area alone, unless wine runs
# a desktop of its own, which draws the window's frame into it too: $2 pixels
# of title bar above the client area for wine_click_button, $3 pixels of
# lower frame below it for wine_press_ok.

# Clicks the install button of main window $1: it fills the top of the
# window's frame, inside its padding.
wine_click_button() { click_at "$1" "$((${2:-0} + 40))"; }

# Presses OK in error box $1, whose one button sits centred at the foot of
# the client area. A click, unlike a key, needs no focus, which wine may not
# have handed to the box yet; still, OK is pressed again while process $2
# runs, ten times at most.
wine_press_ok() {
  local h
  read -r _ _ _ h < <(geometry "$1")
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    click_at "$1" "$((h - ${3:-0} - 19))"
    if ended_within "$2" 3; then break; fi
  done
}

# True when process $1 has ended within $2 seconds.
ended_within() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Waits for process $1 and fails unless it ends with status $2 within $3 seconds.
expect_exit() {
  local pid=$1 expected=$2 limit=${3:-20} status=0
  ended_within "$pid" "$limit" || fail "process $pid still running after ${limit}s"
  wait "$pid" || status=$?
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}
