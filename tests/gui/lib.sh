# Shared by the GUI tests: a private X server, waiting for windows, checks.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts an X server of the test's own and points DISPLAY at it.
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

# Clicks the install button of the main window $window: the first child of
# its frame.
click_button() {
  local frame button x y w h
  frame=$(children "$window")
  button=$(for id in $(children "$frame"); do printf '%d\n' "$id"; done | sort -n | head -n 1)
  read -r x y w h < <(geometry "$button")
  xdotool mousemove "$((x + w / 2))" "$((y + h / 2))" click 1
}

# Waits for process $1 and fails unless it ends with status $2 within $3 seconds.
expect_exit() {
  local pid=$1 expected=$2 limit=${3:-20} status=0
  local deadline=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "process $pid still running after ${limit}s"
    sleep 0.1
  done
  wait "$pid" || status=$?
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}

# Every entry below folder $1, sorted.
tree() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

# Fails unless folder $1 holds exactly the entries listed in $2.
same_tree() {
  [ "$(tree "$1")" = "$2" ] || fail "$1 holds:"$'\n'"$(tree "$1")"$'\n'"expected:"$'\n'"$2"
}

# Fails unless the demonstration library in folder $1 is as a complete run
# leaves it: almanac sent, ledger removed, atlas and glossary untouched.
expect_demo_result() {
  same_tree "$1/mods.d" "$(printf '%s\n' ./almanac.conf ./atlas.conf ./glossary.conf)"
  same_tree "$1/modules" "$(printf '%s\n' ./indexed ./indexed/glossary \
    ./indexed/glossary/glossary.dat ./indexed/glossary/glossary.idx ./notes ./notes/almanac \
    ./notes/almanac/entries.dat ./notes/almanac/entries.idx ./plain ./plain/atlas \
    ./plain/atlas/north.dat ./plain/atlas/north.idx ./plain/atlas/south.dat \
    ./plain/atlas/south.idx)"
}
