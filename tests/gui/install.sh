#!/usr/bin/env bash
# One whole run of the real program on the demonstration library: the button
# pressed by a click or by Alt+C, and each failure a real run can reach, with
# its box, its status and what stays behind. Failures of the desktop's disk
# are real ones: a directory listing broken off by a preloaded shim, and the
# reads of one file failed by the same shim. The boxes' texts are the box
# table's own.
#
#   install.sh PROGRAM LABELSPY READDIRFAULT THROWONSTART SCENARIO
#   install.sh --list    the scenarios, one a line: each is a function scenario_NAME
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

downloader() { write_downloader "$desk/InstallManager.exe" "$1"; }

# Starts the program from the desktop folder with $preload preloaded, its
# standard error kept in $work/stderr too.
start() { start_in "$desk" 20 env LD_PRELOAD="$preload" "$binary" 2> >(tee -a "$work/stderr" >&2); }

# Expects the error box titled $1 showing message $2 and one button, OK,
# presses it and expects status 255.
box_ends_it() {
  local box shown
  box=$(wait_window "$1" 30 "$pid")
  grep -qxF -- "--" "$ZM_LABEL_LOG" || fail "no label was recorded"
  shown=$'--\n'"$(<"$ZM_LABEL_LOG")"$'\n'
  [[ $shown == *$'--\n'"$2"$'\n--\n'* ]] ||
    fail "the box does not show: $2"$'\n'"labels shown: $(<"$ZM_LABEL_LOG")"
  [ "${shown##*$'--\n'"$2"$'\n--\n'}" = $'button: &OK\n--\n' ] ||
    fail "the box has other buttons than OK: ${shown##*$'--\n'"$2"$'\n--\n'}"
  press_ok "$box"
  expect_exit "$pid" 255 30
}

# Starts the program and clicks its button; then as box_ends_it.
fails_with() {
  start
  click_button "$window"
  box_ends_it "$@"
}

# Fails unless every configuration file stays on the card, nothing of the
# device changed and the working library stays: nothing is removed before
# every upload is done, and nothing was sent.
nothing_sent() {
  local conf
  for conf in atlas glossary ledger; do [ -f "$card/mods.d/$conf.conf" ] || fail "$conf.conf was removed"; done
  device_unchanged_but '^$'
  [ -d "$desk/mods.d" ] || fail "the working library was deleted"
}

# Fails unless the program wrote the line $1 to standard error, once (a
# sanitized build adds its report).
said() {
  [ "$(grep -cxF -- "$1" "$work/stderr")" = 1 ] ||
    fail "standard error: $(cat "$work/stderr")"$'\n'"expected the line: $1"
}

# Puts the storage card on a small tmpfs of its own, its library copied
# onto it, so that a download program can unmount it or make it read-only
# (as root only).
card_of_its_own() {
  mv "$card" "$work/card-files"
  mkdir "$card"
  if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=16m tmpfs "$card" 2>/dev/null; then
    echo "SKIP: a card of its own needs root, to mount a small tmpfs"
    exit 77
  fi
  trap 'umount -l "$card" 2>/dev/null || true; end_run' EXIT
  cp -a "$work/card-files/." "$card/"
}

# Starts the program, presses its button by $1 (click, or alt-c) and expects
# a complete run.
completes_pressed_by() {
  start
  if [ "$1" = click ]; then
    click_button "$window"
  else
    xdotool windowfocus --sync "$window"
    xdotool key --window "$window" alt+c
  fi
  expect_exit "$pid" 0 60
  expect_demo_result "$work"
}

scenario_click() { completes_pressed_by click; }

scenario_alt-c() { completes_pressed_by alt-c; }

scenario_reader-present() {
  touch "$desk/Quill.exe"
  fails_with "${texts[processFailed]}" "${texts[readerPresent]}${remedies[readerPresent]}"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./Quill.exe)"
  device_as_before
}

scenario_no-device() {
  unset ZMINSTALL_DEVICE
  fails_with "${texts[connectFailed]}" "${texts[cannotConnect]}"$'\n\n'"ZMINSTALL_DEVICE is not set or empty: no device folder${remedies[cannotConnect]}"
  same_tree "$desk" ./InstallManager.exe
  said "ZMInstallMGR: ZMINSTALL_DEVICE is not set or empty: no device folder"
  device_as_before
}

scenario_device-gone() {
  export ZMINSTALL_DEVICE="$work/unplugged"
  fails_with "${texts[answerFailed]}" "${texts[noAnswer]}"$'\n\n'"the device folder $work/unplugged is missing${remedies[noAnswer]}"
  same_tree "$desk" ./InstallManager.exe
  said "ZMInstallMGR: the device folder $work/unplugged is missing"
  device_as_before
}

scenario_device-holds-tool() {
  # A folder above both the card and the tool, reached through a link.
  ln -s "$work" "$work/everything"
  export ZMINSTALL_DEVICE="$work/everything/device/.."
  fails_with "${texts[answerFailed]}" "${texts[noAnswer]}"$'\n\n'"the device folder $ZMINSTALL_DEVICE holds the tool's own folder${remedies[noAnswer]}"
  same_tree "$desk" ./InstallManager.exe
  said "ZMInstallMGR: the device folder $ZMINSTALL_DEVICE holds the tool's own folder"
  device_as_before
}

scenario_device-in-library() {
  # A slip of the user's: the device folder is the card's own mods.d.
  export ZMINSTALL_DEVICE="$card/mods.d"
  fails_with "${texts[answerFailed]}" "${texts[noAnswer]}"$'\n\n'"the device folder $ZMINSTALL_DEVICE is a library's mods.d or modules, or lies inside one${remedies[noAnswer]}"
  same_tree "$desk" ./InstallManager.exe
  said "ZMInstallMGR: the device folder $ZMINSTALL_DEVICE is a library's mods.d or modules, or lies inside one"
  device_as_before
}

scenario_thrown-at-start() {
  # The toolkit throws as the main window is shown: the last handler's box.
  preload="$spy $thrower"
  (cd "$desk" && LD_PRELOAD="$preload" exec "$binary") 2> >(tee -a "$work/stderr" >&2) &
  pid=$!
  box_ends_it "${texts[processFailed]}" "${texts[unexpectedFailure]}the window could not be shown${remedies[unexpectedFailure]}"
  same_tree "$desk" ./InstallManager.exe
  device_as_before
}

scenario_no-downloader() {
  rm "$desk/InstallManager.exe"
  # Looked for before anything is made or connected; the box names the folder.
  local box
  start
  click_button "$window"
  box=$(wait_window "${texts[processFailed]}" 30 "$pid")
  names_the_folder "${texts[cannotActivate]}" "$desk" "${remedies[cannotActivate]}"
  press_ok "$box"
  expect_exit "$pid" 255 30
  same_tree "$desk" ""
  device_as_before
}

scenario_everything-deleted() {
  downloader 'rm mods.d/*.conf'
  fails_with "${texts[processFailed]}" "${texts[secondCatalogue]}${remedies[secondCatalogue]}"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./mods.d ./modules ./modules/ZMInstallMGR.record \
    ./modules/ZMInstallMGR.working)"
  device_as_before
  marked
}

scenario_no-data-path() {
  downloader 'printf "[bad]\nKind=plain\n" > mods.d/bad.conf'
  fails_with "${texts[processFailed]}" "${texts[noDataPath]}${remedies[noDataPath]}"
  nothing_sent
}

# The update took atlas off the device before its first file; nothing else is
# removed before every upload is done. The file it was sending may have
# been cut; nothing else of the device changed.
atlas_cut_off() {
  local conf
  [ ! -e "$card/mods.d/atlas.conf" ] || fail "atlas.conf stayed over data that was not replaced"
  for conf in glossary ledger; do [ -f "$card/mods.d/$conf.conf" ] || fail "$conf.conf was removed"; done
  device_unchanged_but '/mods\.d/atlas\.conf$|/atlas/north\.dat$'
  [ -d "$desk/mods.d" ] || fail "the working library was deleted"
}

scenario_source-unreadable() {
  # A socket stands where a file would: it cannot be opened to be read.
  downloader 'mkdir -p modules/plain/atlas; python3 -c "import socket; socket.socket(socket.AF_UNIX).bind(\"modules/plain/atlas/north.dat\")"'
  fails_with "${texts[processFailed]}" "${texts[cannotOpenSource]}${remedies[cannotOpenSource]}"
  atlas_cut_off
}

scenario_source-read-fails() {
  # The file opens, and every read of it fails.
  downloader 'mkdir -p modules/plain/atlas; echo north > modules/plain/atlas/north.dat'
  export ZM_READ_FAULT="modules/plain/atlas/north.dat"
  preload="$spy $fault"
  fails_with "${texts[processFailed]}" "${texts[cannotReadSource]}${remedies[cannotReadSource]}"
  atlas_cut_off
}

scenario_destination-blocked() {
  # A file stands where the new module's directory has to go.
  mkdir -p "$card/modules"
  echo blocker >"$card/modules/notes"
  device_before=$(tree "$work/device")
  device_contents=$(contents "$work/device")
  fails_with "${texts[processFailed]}" "${texts[cannotWriteDevice]}${remedies[cannotWriteDevice]}"
  nothing_sent
}

scenario_catalogue-breaks-off() {
  # The second listing of mods.d, after the download program, fails after its first entry.
  downloader 'rm -f mods.d/ledger.conf'
  export ZM_READDIR_FAULT="mods.d 2 1"
  preload="$spy $fault"
  fails_with "${texts[processFailed]}" "${texts[secondCatalogue]}${remedies[secondCatalogue]}"
  nothing_sent
}

scenario_device-listing-breaks-off() {
  # The device's listing of mods.d, as the tool searches it for the library,
  # fails after its first entry: the modules after the break are taken for
  # no modules at all, neither kept nor removed, and the run ends in its box.
  ZM_READDIR_FAULT="$(realpath "$card")/mods.d 1 1"
  export ZM_READDIR_FAULT
  preload="$spy $fault"
  fails_with "${texts[listingFailed]}" "${texts[cannotListDevice]}${remedies[cannotListDevice]}"
  nothing_sent
}

scenario_percent-in-path() {
  # The box shows the path as it stands: its "%" are no format for the toolkit.
  local long
  long="modules/%s%n%d%%$(printf 'p%.0s' {1..260})"
  downloader "printf '%s\\n' '[pct]' 'DataPath=./$long/' >mods.d/pct.conf"
  fails_with "${texts[processFailed]}" "${texts[pathTooLong]}$long${remedies[pathTooLong]}"
  nothing_sent
}

scenario_downloader-crashed() {
  # The download program does its work, then a signal ends it: SIGABRT,
  # which AddressSanitizer, preloaded with the spy in the sanitized build,
  # leaves to the default action.
  echo 'ulimit -c 0; kill -ABRT $$' >>"$desk/InstallManager.exe"
  fails_with "${texts[processFailed]}" "${texts[downloaderCrashed]}${remedies[downloaderCrashed]}"
  # Not a byte of the device changed; the working library stays as the
  # program left it.
  device_unchanged_but '^$'
  same_tree "$desk/mods.d" "$(printf '%s\n' ./almanac.conf ./atlas.conf ./glossary.conf)"
  [ -f "$desk/modules/notes/almanac/entries.dat" ] || fail "the download was taken away"
}

scenario_downloader-exit-status() {
  # An exit status of its own, however odd, is an ordinary end.
  echo 'exit 139' >>"$desk/InstallManager.exe"
  start
  click_button "$window"
  expect_exit "$pid" 0 60
  expect_demo_result "$work"
}

scenario_module-listing-breaks-off() {
  export ZM_READDIR_FAULT="modules/notes/almanac 1 1"
  preload="$spy $fault"
  fails_with "${texts[moduleFailed]}" "${texts[cannotReadModule]}${remedies[cannotReadModule]}"
  # The whole listing is read before anything of the module goes up: not
  # even its folder is made, and nothing of the device changed.
  [ ! -e "$card/modules/notes" ] || fail "almanac's folder was made"
  device_unchanged_but '^$'
  [ -d "$desk/mods.d" ] || fail "the working library was deleted"
}

scenario_foreign-library() {
  local before
  mkdir -p "$desk/mods.d"
  echo "[mine]" >"$desk/mods.d/mine.conf"
  before=$(contents "$desk")
  fails_with "${texts[processFailed]}" "${texts[foreignLibrary]}${remedies[foreignLibrary]}"
  [ "$(contents "$desk")" = "$before" ] || fail "the desktop folder changed"
  device_as_before
}

scenario_second-copy() {
  local first second second_window box before device_during deadline
  # The first copy's download program waits until the second copy is done.
  mv "$desk/InstallManager.exe" "$work/downloader"
  # It also gives up once the run's folder is gone, whatever ended the test.
  downloader "touch ../started; while [ ! -e ../go-on ] && [ -e ../started ]; do sleep 0.1; done; exec '$work/downloader'"
  start
  first=$pid
  click_button "$window"
  deadline=$((SECONDS + 30))
  until [ -e "$work/started" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the first copy never started its download program"
    sleep 0.1
  done
  before=$(contents "$desk")
  # The first copy's mark is on the card by now.
  device_during=$(contents "$work/device")
  (cd "$desk" && LD_PRELOAD="$spy" exec "$binary") &
  second=$!
  # The second window maps over the first, at the same place. The toolkit
  # names no process on its windows: the second is the one that is not the first.
  deadline=$((SECONDS + 20))
  while :; do
    second_window=$(xdotool search --onlyvisible --name '^ZM Manager$' 2>/dev/null |
      grep -vx "$window" | head -n 1 || true)
    [ -z "$second_window" ] || break
    [ "$SECONDS" -lt "$deadline" ] || fail "the second copy showed no window"
    sleep 0.2
  done
  # Under load the window may show before its button takes clicks: click
  # again until the box comes.
  deadline=$((SECONDS + 30))
  box=
  while [ -z "$box" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the second copy showed no box"
    kill -0 "$second" 2>/dev/null || fail "the second copy ended without its box"
    click_button "$second_window"
    sleep 1
    box=$(xdotool search --onlyvisible --name "^${texts[processFailed]}\$" 2>/dev/null | head -n 1 || true)
  done
  [[ $'--\n'"$(<"$ZM_LABEL_LOG")"$'\n' == *$'--\n'"${texts[alreadyRunning]}${remedies[alreadyRunning]}"$'\n--\n'* ]] ||
    fail "the box does not say the tool is running already: $(<"$ZM_LABEL_LOG")"
  press_ok "$box"
  expect_exit "$second" 255 30
  [ "$(contents "$desk")" = "$before" ] || fail "the second copy changed the desktop folder"
  [ "$(contents "$work/device")" = "$device_during" ] || fail "the second copy changed the device"
  touch "$work/go-on"
  expect_exit "$first" 0 60
  pid=
  mv "$work/downloader" "$desk/InstallManager.exe"
  expect_demo_result "$work"
}

scenario_card-unmounted() {
  # The card goes while the download program runs: its mount point is left
  # empty on the desktop's disk, and nothing may be written there.
  card_of_its_own
  echo "umount '$card'" >>"$desk/InstallManager.exe"
  fails_with "${texts[processFailed]}" "${texts[cannotWriteDevice]}${remedies[cannotWriteDevice]}"
  same_tree "$card" ""
}

scenario_removal-refused() {
  # The card is write-protected once ledger has been removed in the download
  # program: its configuration stays on the card, and the box names it.
  card_of_its_own
  downloader "rm mods.d/ledger.conf
mount -o remount,ro '$card'"
  fails_with "${texts[processFailed]}" "${texts[cannotRemoveModule]}ledger${remedies[cannotRemoveModule]}"
  [ -f "$card/mods.d/ledger.conf" ] || fail "ledger.conf went"
  # Nothing of the card changed: it let nothing be deleted.
  device_unchanged_but '^$'
}

if [ "${1:-}" = --list ]; then
  declare -F | sed -n 's/^declare -f scenario_//p'
  exit 0
fi
binary=$1
spy=$2
fault=$3
thrower=$4
scenario=$5
declare -F "scenario_$scenario" >/dev/null || fail "unknown scenario $scenario"

begin_run
"$here/../../scripts/demo-fixture" "$work"
card="$work/device/Storage Card"
desk="$work/desktop"
export ZMINSTALL_DEVICE="$work/device"
export ZM_LABEL_LOG="$work/labels"
preload=$spy
device_before=$(tree "$work/device")
device_contents=$(contents "$work/device")

"scenario_$scenario"
echo "$scenario passed"
