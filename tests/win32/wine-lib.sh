# Shared by the whole runs of the Windows program under wine: sourced after
# ../gui/lib.sh by scripts that set $here, $prefix and $desk.

# Makes the run's folder $work and its own X server; when the run ends, for
# whatever reason, the program, every wine process of the prefix (the next
# run has an X server of its own), the X server and the folder go.
begin_wine_run() {
  work=$(mktemp -d)
  trap end_wine_run EXIT
  start_xvfb
}

end_wine_run() {
  [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}

# The wine path of a Linux path.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Starts the program in $work/program from the desktop folder and waits for
# its window, 180 by 250.
start() {
  (cd "$desk" && exec "$here/wine-run" "$prefix" "$work/program/ZMInstallMGR.exe") &
  pid=$!
  # The first start in a fresh wine prefix is slow.
  window=$(wait_window "ZM Manager" 120)
  read -r x y width height < <(geometry "$window")
  [ "$width" = 180 ] && [ "$height" = 250 ] || fail "window ${width}x${height}, expected 180x250"
}

# Wine draws the toolkit's widgets inside the one X window of the main
# window; the button fills the top of the frame, inside its padding.
click_button() { xdotool mousemove "$((x + width / 2))" "$((y + 40))" click 1; }

