#!/usr/bin/env bash
# One whole run of the Windows program under wine on the demonstration
# library, the device reached through the tests' own rapi.dll: the button
# pressed, or a failure with its box, its status and what stays behind.
# Under wine the box's text is drawn by the toolkit and cannot be read back,
# so a box is known by its title, the box table's caption. The program takes
# rapi.dll from the system directory only: the tests' copy is installed there
# for the runs with one and taken away for the runs without; the library's
# own record of its loads tells which copy ran and that it stayed loaded to
# the end.
#
#   install.sh PROGRAM RAPI INSTALLER PREFIX SCENARIO
#   install.sh --list    the scenarios, one a line: each is a function scenario_NAME
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../gui/lib.sh"
. "$here/wine-lib.sh"

# Starts the program and clicks its button; expects the error box titled $1,
# presses OK and expects status 255.
fails_with() {
  local box
  start
  wine_click_button "$window"
  box=$(wait_window "$1" 60)
  wine_press_ok "$box" "$pid"
  expect_exit "$pid" 255 30
}

# Starts the program, clicks its button and expects a complete run.
completes() {
  start
  wine_click_button "$window"
  expect_exit "$pid" 0 120
  expect_demo_result "$work"
}

# The system locale of a Western desktop: the ANSI code page 1252.
western_system() {
  locale -a | grep -qx en_US.utf8 || {
    echo "skipped: no locale en_US.UTF-8 (scripts/bootstrap makes it)"
    exit 77
  }
  export LC_CTYPE=en_US.UTF-8 LANG=en_US.UTF-8
}

# The system locale apart from the user's: wine takes the ANSI code page 1251
# from LC_CTYPE, the C runtime its locale from LANG.
cyrillic_system() {
  locale -a | grep -qx ru_RU.utf8 || {
    echo "skipped: no locale ru_RU.UTF-8 (scripts/bootstrap makes it)"
    exit 77
  }
  export LC_CTYPE=ru_RU.UTF-8 LANG=en_US.UTF-8
}

# The run ends before it loads rapi.dll, or finds none to load.
no_loads() { expected_loads=; }

# The first start breaks off as ZMTEST_RAPI_BREAK ($1) has it; a second start
# in the folder it left, the download stand-in doing its steps again (which
# change nothing more), then ends 0 with the device as one run leaves it.
# Only the second start's loads of rapi.dll are checked below.
break_then_start_again() {
  local box
  export ZMTEST_RAPI_BREAK=$1
  start
  wine_click_button "$window"
  if [ "$2" = killed ]; then
    ended_within "$pid" 120 || fail "the killed run did not end"
    wait "$pid" || true
    [ -f "$desk/modules/ZMInstallMGR.working" ] || fail "the killed run left no working library"
  else
    box=$(wait_window "$2" 120)
    wine_press_ok "$box" "$pid"
    expect_exit "$pid" 255 30
  fi
  pid=
  unset ZMTEST_RAPI_BREAK
  rm -f "$work/loads"
  completes
}

scenario_click() { completes; }

scenario_rapi-in-both-places() {
  # A copy where whoever can write to the program's folder could have put one,
  # and of the library it loads by bare name.
  cp "$rapi" "$probe" "$work/program/"
  completes
}

scenario_rapi-beside-program() {
  rm -f "$system_rapi"
  cp "$rapi" "$probe" "$work/program/"
  fails_with "${texts[connectFailed]}"
  same_tree "$desk" ./InstallManager.exe
  device_as_before
  no_loads
}

scenario_no-rapi() {
  rm -f "$system_rapi"
  fails_with "${texts[connectFailed]}"
  same_tree "$desk" ./InstallManager.exe
  device_as_before
  no_loads
}

scenario_reader-present() {
  touch "$desk/Quill.exe"
  fails_with "${texts[processFailed]}"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./Quill.exe)"
  device_as_before
  no_loads
}

scenario_no-device() {
  unset ZMTEST_RAPI_FOLDER
  fails_with "${texts[connectFailed]}"
  same_tree "$desk" ./InstallManager.exe
  device_as_before
}

scenario_device-gone() {
  ZMTEST_RAPI_FOLDER=$(winpath "$work/unplugged")
  fails_with "${texts[answerFailed]}"
  same_tree "$desk" ./InstallManager.exe
  device_as_before
}

scenario_no-downloader() {
  rm "$desk/InstallManager.exe"
  # Looked for before anything is made or connected.
  fails_with "${texts[processFailed]}"
  same_tree "$desk" ""
  device_as_before
  no_loads
}

scenario_broken-copying-down() {
  # The link drops while the library is copied down, before the download
  # program: the second start is a fresh one.
  break_then_start_again "read 2 drop" "${texts[processFailed]}"
}

scenario_broken-sending() {
  # The link drops in the middle of almanac's data.
  break_then_start_again "write 4 drop" "${texts[processFailed]}"
}

scenario_killed-sending() { break_then_start_again "write 4 kill" killed; }

scenario_killed-removing() {
  # Killed between ledger's two data files: its configuration is still on the
  # device, no longer in the working library.
  break_then_start_again "delete 3 kill" killed
}

scenario_broken-cleanup() {
  local box
  # A scanner holds a file of the working library past the cleanup's
  # patience; the second start comes once it has let go.
  printf '%s\r\n' 'hold mods.d\atlas.conf 4000' >>"$work/installer-steps"
  start
  wine_click_button "$window"
  box=$(wait_window "${texts[processFailed]}" 120)
  wine_press_ok "$box" "$pid"
  expect_exit "$pid" 255 30
  pid=
  sleep 3
  windows_steps "$work/download" "$work/installer-steps" <"$work/steps"
  rm -f "$work/loads"
  completes
}

scenario_downloader-crashed() {
  # The download program does its work, then ends as an unhandled breakpoint
  # leaves it.
  printf 'exit 0x80000003\r\n' >>"$work/installer-steps"
  cp -a "$work/device" "$work/device-before"
  fails_with "${texts[processFailed]}"
  diff -r -x ZMInstallMGR.run "$work/device-before" "$work/device" >&2 || fail "the device changed"
  marked
  same_tree "$desk/mods.d" "$(printf '%s\n' ./almanac.conf ./atlas.conf ./glossary.conf)"
  device_as_before
}

scenario_scanner-brief() {
  # A scanner holds a file of the working library for half a second: the
  # cleanup waits for it, and the run ends complete.
  printf '%s\r\n' 'hold mods.d\atlas.conf 500' >>"$work/installer-steps"
  completes
}

scenario_scanner-long() {
  # It holds the file for ten seconds: past the cleanup's patience, the box.
  printf '%s\r\n' 'hold mods.d\atlas.conf 10000' >>"$work/installer-steps"
  fails_with "${texts[processFailed]}"
  # The modules went up before the cleanup met the file.
  same_tree "$card/mods.d" "$(printf '%s\n' ./almanac.conf ./atlas.conf ./glossary.conf)"
  [ -f "$desk/mods.d/atlas.conf" ] || fail "the file held open went, or the box came too early"
  [ -f "$desk/modules/ZMInstallMGR.working" ] || fail "the marker went before the rest"
}

scenario_downloader-exit-status() {
  # An exit status below the NTSTATUS codes, however odd, is an ordinary end.
  printf 'exit 0x7FFFFFFF\r\n' >>"$work/installer-steps"
  completes
}

scenario_served-during-wait() {
  local probe deadline
  # The download program waits until the test lets it go on. Past the five
  # seconds after which a window that reads no messages counts as hung, the
  # window still answers the shell's question; a close and a click of the
  # button change nothing.
  probe=$(dirname "$installer")/windowprobe.exe
  export ZMTEST_INSTALLER_LOG
  ZMTEST_INSTALLER_LOG=$(winpath "$work/started")
  { printf 'waitfor %s\r\n' "$(winpath "$work/go-on")"; cat "$work/installer-steps"; } >"$work/steps-after-wait"
  mv "$work/steps-after-wait" "$work/installer-steps"
  start
  wine_click_button "$window"
  deadline=$((SECONDS + 60))
  until [ -s "$work/started" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the download program never started"
    sleep 0.2
  done
  sleep 6
  "$here/wine-run" "$prefix" "$probe" "ZM Manager" || fail "the window did not answer during the wait"
  "$here/wine-run" "$prefix" "$probe" "ZM Manager" close || fail "no window to close"
  wine_click_button "$window"
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the tool ended during the wait"
  "$here/wine-run" "$prefix" "$probe" "ZM Manager" || fail "the window did not answer after the close"
  touch "$work/go-on"
  expect_exit "$pid" 0 120
  [ "$(wc -l <"$work/started")" = 1 ] || fail "the download program started more than once"
  expect_demo_result "$work"
}

scenario_served-slow-link() {
  local probe deadline unanswered disabled
  # Over a slow link (each call on the device takes its time, the device
  # answers the connection late), with a walk of many folders, a large file
  # sent in many pieces and a removed module of many files, the window
  # answers the shell's question for a hung window all through the run; its
  # button is enabled before the press and disabled from then on.
  probe=$(dirname "$installer")/windowprobe.exe
  head -c 819200 /dev/urandom >"$work/download/entries.dat"
  for i in $(seq -w 1 30); do mkdir -p "$work/device/My Documents/album $i"; done
  for i in $(seq -w 1 10); do echo "leaf $i" >"$card/modules/plain/ledger/leaf$i.dat"; done
  export ZMTEST_RAPI_DELAY_MS=60 ZMTEST_RAPI_ANSWER_MS=3000
  start
  "$here/wine-run" "$prefix" "$probe" "ZM Manager" watch >"$work/probes" &
  deadline=$((SECONDS + 60))
  until [ -s "$work/probes" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the window probe never answered"
    sleep 0.1
  done
  wine_click_button "$window"
  expect_exit "$pid" 0 180
  wait "$!" || true
  expect_demo_result "$work"
  # Its lines as the console gives them, ending in CR LF.
  tr -d '\r' <"$work/probes" >"$work/probe-lines"
  mv "$work/probe-lines" "$work/probes"
  unanswered=$(grep -c ' unanswered ' "$work/probes" || true)
  [ "$unanswered" = 0 ] || fail "the window did not answer $unanswered times:"$'\n'"$(cat "$work/probes")"
  # Before the press enabled, then disabled to the end.
  sed -E 's/^[0-9]+ [a-z]+ //' "$work/probes" | uniq | paste -sd ' ' | grep -qx 'enabled disabled' ||
    fail "the button was not enabled, then disabled:"$'\n'"$(cat "$work/probes")"
  disabled=$(grep -c ' disabled$' "$work/probes")
  [ "$disabled" -ge 30 ] || fail "the run was over after $disabled probes: not slow enough to tell"
}

scenario_no-taskbar-list() {
  # Without wine's explorerframe.dll the shell makes no ITaskbarList3, as on
  # Vista: the run completes, its taskbar button showing nothing.
  export ZMTEST_WINE_OVERRIDES="explorerframe="
  completes
}

scenario_left-open() {
  local deadline
  # The tool is killed while the download program waits for the user, and
  # the program stays open: a start meanwhile shows its box, starts nothing
  # and changes nothing on either side; once the program has ended, a start
  # finishes the run.
  export ZMTEST_INSTALLER_LOG
  ZMTEST_INSTALLER_LOG=$(winpath "$work/started")
  {
    printf 'waitfor %s\r\n' "$(winpath "$work/release")"
    cat "$work/installer-steps"
    printf 'wcreate %s\r\n' "$(winpath "$work/done")"
  } >"$work/steps-after-wait"
  mv "$work/steps-after-wait" "$work/installer-steps"
  start
  wine_click_button "$window"
  deadline=$((SECONDS + 120))
  until [ -s "$desk/modules/ZMInstallMGR.working" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the marker never named the download program"
    sleep 0.2
  done
  kill -9 "$pid"
  wait "$pid" || true
  pid=
  cp -a "$work/device" "$work/device-at-kill"
  cp -a "$desk" "$work/desktop-at-kill"
  fails_with "${texts[processFailed]}"
  diff -r "$work/device-at-kill" "$work/device" >&2 || fail "the device changed"
  diff -r "$work/desktop-at-kill" "$desk" >&2 || fail "the desktop folder changed"
  [ "$(wc -l <"$work/started")" = 1 ] || fail "the download program started again"
  touch "$work/release"
  deadline=$((SECONDS + 120))
  until [ -e "$work/done" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the download program did not end"
    sleep 0.2
  done
  # Its last step done, it ends at once.
  sleep 1
  rm -f "$work/loads"
  completes
}

# Two more modules on the device: "Жук" (in the code page 1251) and "café"
# (outside it).
two_more_modules() {
  printf '[Жук]\nDataPath=./modules/plain/zhuk/\n' >"$card/mods.d/Жук.conf"
  mkdir -p "$card/modules/plain/zhuk" "$card/modules/plain/cafe"
  echo zhuk >"$card/modules/plain/zhuk/zhuk.dat"
  printf '[café]\nDataPath=./modules/plain/cafe/\n' >"$card/mods.d/café.conf"
  echo cafe >"$card/modules/plain/cafe/cafe.dat"
  device_before=$(tree "$work/device")
  device_contents=$(contents "$work/device")
}

scenario_code-page-names() {
  local seen expected
  two_more_modules
  # The download program lists the working library through the wide calls.
  cyrillic_system
  printf '%s\r\n' "list mods.d $(winpath "$work/seen")" >"$work/installer-steps"
  start
  wine_click_button "$window"
  expect_exit "$pid" 0 120
  seen=$(LC_ALL=C sort "$work/seen")
  expected=$(printf '%s\n' atlas.conf glossary.conf ledger.conf Жук.conf | LC_ALL=C sort)
  [ "$seen" = "$expected" ] || fail "the download program saw:"$'\n'"$seen"$'\n'"expected:"$'\n'"$expected"
  device_as_before
  device_unchanged
}

scenario_name-outside-code-page() {
  # A file whose name the code page cannot hold, made through a wide call.
  cyrillic_system
  printf '%s\r\n' 'mkdir modules\plain' 'mkdir modules\plain\atlas' 'wcreate modules\plain\atlas\a.dat' \
    'wcreate modules\plain\atlas\日誌.dat' 'wcreate modules\plain\atlas\z.dat' >"$work/installer-steps"
  fails_with "${texts[moduleFailed]}"
  device_as_before
  device_unchanged
}

scenario_device-beyond-ascii() {
  # ZMINSTALL_DEVICE names a folder with a letter beyond ASCII, as the
  # narrow environment gives it in the ANSI code page and the wide one as it is.
  western_system
  mv "$work/device" "$work/Cárd Copy"
  export ZMINSTALL_DEVICE
  ZMINSTALL_DEVICE=$(winpath "$work/Cárd Copy")
  start
  wine_click_button "$window"
  expect_exit "$pid" 0 120
  mv "$work/Cárd Copy" "$work/device"
  expect_demo_result "$work"
  no_loads
}

scenario_device-in-library() {
  # ZMINSTALL_DEVICE names a library's own mods.d: refused at connect, the
  # reason in the box, nothing written into the library.
  # A windowed program has no standard error: the reason is in the box only.
  export ZMINSTALL_DEVICE
  ZMINSTALL_DEVICE=$(winpath "$card/mods.d")
  fails_with "${texts[answerFailed]}" 2>"$work/stderr"
  same_tree "$desk" ./InstallManager.exe
  ! grep -F "device folder" "$work/stderr" || fail "the reason went to standard error"
  device_as_before
  no_loads
}

scenario_card-emptied() {
  # Once the download program is done, the card is emptied as an unmounted
  # card leaves its mount point (reached through a link: step paths hold no
  # blanks). The run ends in a box, and nothing is written where it was.
  ln -s "$card" "$work/card"
  {
    { (cd "$card" && find . -mindepth 1 -type f) && echo ./ZMInstallMGR.run; } | LC_ALL=C sort | sed 's|^\./|delete ..\\card\\|'
    (cd "$card" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | sed 's|^\./|rmdir ..\\card\\|'
  } | sed 's|/|\\|g; s|$|\r|' >>"$work/installer-steps"
  fails_with "${texts[processFailed]}"
  same_tree "$card" ""
}

scenario_removal-refused() {
  # The card refuses to delete ledger's configuration file, read-only: the
  # box, ledger still listed, and almanac sent before it.
  chmod a-w "$card/mods.d/ledger.conf"
  fails_with "${texts[processFailed]}"
  [ -f "$card/mods.d/ledger.conf" ] || fail "ledger.conf went"
  same_tree "$card/modules/notes/almanac" "$(printf '%s\n' ./entries.dat ./entries.idx)"
}

scenario_card-fills() {
  # The storage card, a small tmpfs of its own reached through wine's drive
  # Z:, has room for less than almanac's first data file: the box, and no
  # file of almanac on the card afterwards, cut short or whole: only the
  # folders made for it stay, empty, for the next start.
  local used
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: a card that fills needs root, to mount a small tmpfs"
    exit 77
  fi
  cp -a "$card" "$work/card-copy"
  used=$(du -sk "$card" | cut -f1)
  mount -t tmpfs -o size=$((used + 16))k tmpfs "$card"
  trap 'umount -l "$card" 2>/dev/null || true; end_wine_run' EXIT
  cp -a "$work/card-copy/." "$card/"
  fails_with "${texts[processFailed]}"
  rmdir "$card/modules/notes/almanac" "$card/modules/notes" || fail "almanac left files on the card"
  device_unchanged
}

scenario_everything-deleted() {
  printf '%s\r\n' 'delete mods.d\atlas.conf' 'delete mods.d\glossary.conf' 'delete mods.d\ledger.conf' \
    >"$work/installer-steps"
  fails_with "${texts[processFailed]}"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./mods.d ./modules ./modules/ZMInstallMGR.record \
    ./modules/ZMInstallMGR.working)"
  device_as_before
}

scenario_another-device() {
  local other desk_contents
  # The link drops as almanac is sent. The household's other handheld, the
  # first as it was before the run but for a version of atlas of its own,
  # is connected for the second start: its box, with nothing changed there
  # or in the working library, and no download program. With the first
  # handheld back, the next start finishes the run.
  cp -a "$work/device" "$work/other"
  printf 'Version=9\r\n' >>"$work/other/Storage Card/mods.d/atlas.conf"
  export ZMTEST_RAPI_BREAK="write 4 drop"
  fails_with "${texts[processFailed]}"
  unset ZMTEST_RAPI_BREAK
  mv "$work/device" "$work/first"
  mv "$work/other" "$work/device"
  other=$(contents "$work/device")
  desk_contents=$(contents "$desk")
  export ZMTEST_INSTALLER_LOG
  ZMTEST_INSTALLER_LOG=$(winpath "$work/started")
  fails_with "${texts[processFailed]}"
  unset ZMTEST_INSTALLER_LOG
  [ "$(contents "$work/device")" = "$other" ] || fail "the other handheld changed"
  [ "$(contents "$desk")" = "$desk_contents" ] || fail "the working library changed"
  [ ! -e "$work/started" ] || fail "the download program started"
  mv "$work/device" "$work/other"
  mv "$work/first" "$work/device"
  rm -f "$work/loads"
  completes
}

scenario_card-read-only() {
  # A write-protected card: the box at the run's first write, the mark,
  # before the download program, and nothing changed on the card.
  export ZMTEST_RAPI_READONLY=1 ZMTEST_INSTALLER_LOG
  ZMTEST_INSTALLER_LOG=$(winpath "$work/started")
  fails_with "${texts[processFailed]}"
  [ ! -e "$work/started" ] || fail "the download program started"
  [ ! -e "$desk/modules/ZMInstallMGR.record" ] || fail "the run was recorded"
  [ "$(contents "$work/device")" = "$device_contents" ] || fail "the card changed"
}

scenario_card-outside-code-page() {
  # A card named in letters the code page 1252 cannot hold: the run breaks
  # off as almanac is sent, and the next start finishes it.
  western_system
  mv "$card" "$work/device/Карта"
  export ZMTEST_RAPI_BREAK="write 4 drop"
  fails_with "${texts[processFailed]}"
  unset ZMTEST_RAPI_BREAK
  [ -f "$desk/modules/ZMInstallMGR.record" ] || fail "the run left no record"
  rm -f "$work/loads"
  start
  wine_click_button "$window"
  expect_exit "$pid" 0 120
  mv "$work/device/Карта" "$card"
  expect_demo_result "$work"
}

if [ "${1:-}" = --list ]; then
  declare -F | sed -n 's/^declare -f scenario_//p'
  exit 0
fi
begin_wine_run "$@"
declare -F "scenario_$scenario" >/dev/null || fail "unknown scenario $scenario"
"$here/../../scripts/demo-fixture" "$work"
card="$work/device/Storage Card"
cp "$installer" "$desk/InstallManager.exe"
system_rapi=$prefix/drive_c/windows/system32/rapi.dll
probe=$(dirname "$rapi")/folderprobe.dll
cp "$probe" "$prefix/drive_c/windows/system32/folderprobe.dll"
cp "$rapi" "$system_rapi"

export ZMTEST_RAPI_FOLDER
ZMTEST_RAPI_FOLDER=$(winpath "$work/device")
export ZMTEST_RAPI_LOADS
ZMTEST_RAPI_LOADS=$(winpath "$work/loads")
# The steps of the fixture's download stand-in, for the Windows one: it
# installs the module "almanac" and deletes the module "ledger".
export ZMTEST_INSTALLER_STEPS
ZMTEST_INSTALLER_STEPS=$(winpath "$work/installer-steps")
windows_steps "$work/download" "$work/installer-steps" <"$work/steps"

device_before=$(tree "$work/device")
device_contents=$(contents "$work/device")
# Loaded once, from the system directory, and never unloaded; not at all
# where there is none there or the run ends before the connection. What it
# loads by bare name comes from the system directory too.
expected_loads=$(printf '%s\n' 'loaded C:\windows\system32\rapi.dll' 'probe C:\windows\system32\folderprobe.dll')

"scenario_$scenario"
loads=$(cat "$work/loads" 2>/dev/null || true)
[ "$loads" = "$expected_loads" ] || fail "rapi.dll loads:"$'\n'"$loads"$'\n'"expected:"$'\n'"$expected_loads"
echo "$scenario passed"
