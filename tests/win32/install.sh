#!/usr/bin/env bash
# One whole run of the Windows program under wine on the demonstration
# library, the device reached through the tests' own rapi.dll: the button
# pressed, or a failure with its box, its status and what stays behind.
# Under wine the box's text is drawn by the toolkit and cannot be read back,
# so a box is known by its title. The program takes rapi.dll from the system
# directory only: the tests' copy is installed there for the runs with one and
# taken away for the runs without; the library's own record of its loads
# tells which copy ran and that it stayed loaded to the end.
program=$1
rapi=$2
installer=$3
prefix=$(realpath -m "$4")
scenario=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../gui/lib.sh"
. "$here/wine-lib.sh"

begin_wine_run
"$here/../../scripts/demo-fixture" "$work"
card="$work/device/Storage Card"
desk="$work/desktop"
mkdir "$work/program"
cp "$program" "$work/program/ZMInstallMGR.exe"
cp "$installer" "$desk/InstallManager.exe"
unset ZMINSTALL_DEVICE

"$here/wine-run" "$prefix"
system_rapi=$prefix/drive_c/windows/system32/rapi.dll
case $scenario in
no-rapi | rapi-beside-program) rm -f "$system_rapi" ;;
*) cp "$rapi" "$system_rapi" ;;
esac
# A copy where whoever can write to the program's folder could have put one.
case $scenario in
rapi-beside-program | rapi-in-both-places) cp "$rapi" "$work/program/rapi.dll" ;;
esac

export ZMTEST_RAPI_FOLDER
ZMTEST_RAPI_FOLDER=$(winpath "$work/device")
export ZMTEST_RAPI_LOADS
ZMTEST_RAPI_LOADS=$(winpath "$work/loads")
export ZMTEST_INSTALLER_STEPS
ZMTEST_INSTALLER_STEPS=$(winpath "$work/steps")

# The download program's work, as the shell stand-in of the fixture does it:
# it installs the module "almanac" and deletes the module "ledger".
staged="$work/staged"
mkdir "$staged"
head -c 65536 /dev/urandom >"$staged/entries.dat"
head -c 2048 /dev/urandom >"$staged/entries.idx"
printf '[almanac]\nDescription=almanac demonstration module\nDataPath=./modules/notes/almanac/\nKind=notes\n' \
  >"$staged/almanac.conf"
s=$(winpath "$staged")
printf '%s\r\n' 'mkdir modules\notes' 'mkdir modules\notes\almanac' \
  "copy $s\\entries.dat modules\\notes\\almanac\\entries.dat" \
  "copy $s\\entries.idx modules\\notes\\almanac\\entries.idx" \
  "copy $s\\almanac.conf mods.d\\almanac.conf" 'delete mods.d\ledger.conf' >"$work/steps"


# Expects the error box titled $1; presses OK and expects status 255. The
# box's one button sits centred at its foot. A click, unlike a key, needs no
# focus, which wine may not have handed to the box yet; still, OK is pressed
# again while the program runs, ten times at most.
expect_box() {
  local box bx by bw bh attempt
  box=$(wait_window "$1" 60)
  read -r bx by bw bh < <(geometry "$box")
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove "$((bx + bw / 2))" "$((by + bh - 19))" click 1
    ended_within "$pid" 3 && break
  done
  expect_exit "$pid" 255 30
}

# True when process $1 has ended within $2 seconds.
ended_within() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

device_before=$(tree "$work/device")

case $scenario in
click | rapi-in-both-places)
  start
  click_button
  expect_exit "$pid" 0 120
  same_tree "$desk" ./InstallManager.exe
  expect_demo_result "$card"
  for file in entries.dat entries.idx; do
    cmp -s "$staged/$file" "$card/modules/notes/almanac/$file" || fail "$file arrived changed"
  done
  cmp -s "$staged/almanac.conf" "$card/mods.d/almanac.conf" || fail "almanac.conf arrived changed"
  [ -f "$work/device/My Documents/notes.txt" ] || fail "an unrelated file went missing"
  ;;
reader-present)
  touch "$desk/Quill.exe"
  start
  click_button
  expect_box "Process failed"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./Quill.exe)"
  ;;
no-device)
  unset ZMTEST_RAPI_FOLDER
  start
  click_button
  expect_box "CeRapiInit failed"
  same_tree "$desk" ./InstallManager.exe
  ;;
device-gone)
  ZMTEST_RAPI_FOLDER=$(winpath "$work/unplugged")
  start
  click_button
  expect_box "rapiinit failed"
  same_tree "$desk" ./InstallManager.exe
  ;;
no-rapi | rapi-beside-program)
  start
  click_button
  expect_box "CeRapiInit failed"
  same_tree "$desk" ./InstallManager.exe
  ;;
no-downloader)
  rm "$desk/InstallManager.exe"
  start
  click_button
  expect_box "Process failed"
  same_tree "$desk" "$(printf '%s\n' ./mods.d ./mods.d/atlas.conf ./mods.d/glossary.conf ./mods.d/ledger.conf ./modules)"
  ;;
everything-deleted)
  printf '%s\r\n' 'delete mods.d\atlas.conf' 'delete mods.d\glossary.conf' 'delete mods.d\ledger.conf' \
    >"$work/steps"
  start
  click_button
  expect_box "Process failed"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./mods.d ./modules)"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac

case $scenario in
click | rapi-in-both-places) ;;
*) [ "$(tree "$work/device")" = "$device_before" ] || fail "the device changed" ;;
esac
# Loaded once, from the system directory, and never unloaded; not at all
# where there is none there or the run ends before the connection.
case $scenario in
reader-present | no-rapi | rapi-beside-program) expected_loads= ;;
*) expected_loads='loaded C:\windows\system32\rapi.dll' ;;
esac
loads=$(cat "$work/loads" 2>/dev/null || true)
[ "$loads" = "$expected_loads" ] || fail "rapi.dll loads:"$'\n'"$loads"$'\n'"expected:"$'\n'"$expected_loads"
echo "$scenario passed"
