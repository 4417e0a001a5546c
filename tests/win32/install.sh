#!/usr/bin/env bash
# One whole run of the Windows program under wine on the demonstration
# library, the device reached through the tests' own rapi.dll: the button
# pressed, or a failure with its box, its status and what stays behind.
# Under wine the box's text is drawn by the toolkit and cannot be read back,
# so a box is known by its title. The program takes rapi.dll from the system
# directory only: the tests' copy is installed there for the runs with one and
# taken away for the runs without; the library's own record of its loads
# tells which copy ran and that it stayed loaded to the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../gui/lib.sh"
. "$here/wine-lib.sh"

begin_wine_run "$@"
"$here/../../scripts/demo-fixture" "$work"
card="$work/device/Storage Card"
cp "$installer" "$desk/InstallManager.exe"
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
# The steps of the fixture's download stand-in, for the Windows one: it
# installs the module "almanac" and deletes the module "ledger".
export ZMTEST_INSTALLER_STEPS
ZMTEST_INSTALLER_STEPS=$(winpath "$work/installer-steps")
windows_steps "$work/download" "$work/installer-steps" <"$work/steps"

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

device_before=$(tree "$work/device")

case $scenario in
click | rapi-in-both-places)
  start
  wine_click_button "$window"
  expect_exit "$pid" 0 120
  expect_demo_result "$work"
  ;;
reader-present)
  touch "$desk/Quill.exe"
  fails_with "Process failed"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./Quill.exe)"
  ;;
no-device)
  unset ZMTEST_RAPI_FOLDER
  fails_with "CeRapiInit failed"
  same_tree "$desk" ./InstallManager.exe
  ;;
device-gone)
  ZMTEST_RAPI_FOLDER=$(winpath "$work/unplugged")
  fails_with "rapiinit failed"
  same_tree "$desk" ./InstallManager.exe
  ;;
no-rapi | rapi-beside-program)
  fails_with "CeRapiInit failed"
  same_tree "$desk" ./InstallManager.exe
  ;;
no-downloader)
  rm "$desk/InstallManager.exe"
  # Looked for before anything is made or connected.
  fails_with "Process failed"
  same_tree "$desk" ""
  ;;
everything-deleted)
  printf '%s\r\n' 'delete mods.d\atlas.conf' 'delete mods.d\glossary.conf' 'delete mods.d\ledger.conf' \
    >"$work/installer-steps"
  fails_with "Process failed"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./mods.d ./modules ./modules/ZMInstallMGR.working)"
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
reader-present | no-downloader | no-rapi | rapi-beside-program) expected_loads= ;;
*) expected_loads='loaded C:\windows\system32\rapi.dll' ;;
esac
loads=$(cat "$work/loads" 2>/dev/null || true)
[ "$loads" = "$expected_loads" ] || fail "rapi.dll loads:"$'\n'"$loads"$'\n'"expected:"$'\n'"$expected_loads"
echo "$scenario passed"
