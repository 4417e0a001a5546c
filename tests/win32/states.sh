#!/usr/bin/env bash
# One whole run of the Windows program under wine on a device in one of the
# states of ../gui/states-lib.sh, reached through RapiDevice and the tests'
# own rapi.dll, which refuses relative paths as a handheld does; the download
# stand-in performs the state's steps, and the device is checked afterwards.
#
#   states.sh PROGRAM RAPI INSTALLER PREFIX STATE
#   states.sh --list    the states, one a line
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../gui/lib.sh"
. "$here/../gui/states-lib.sh"
. "$here/wine-lib.sh"
if [ "${1:-}" = --list ]; then
  states_list
  exit 0
fi

begin_wine_run "$@"
mkdir "$work/device" "$work/staged"
steps=$(states_arrange "$scenario" "$work/device" "$work/staged")
cp "$installer" "$desk/InstallManager.exe"
cp "$rapi" "$prefix/drive_c/windows/system32/rapi.dll"

windows_steps "$work/staged" "$work/steps" <<<"$steps"
export ZMTEST_RAPI_FOLDER ZMTEST_INSTALLER_STEPS
ZMTEST_RAPI_FOLDER=$(winpath "$work/device")
ZMTEST_INSTALLER_STEPS=$(winpath "$work/steps")

start
wine_click_button "$window"
expect_exit "$pid" 0 120
same_tree "$desk" ./InstallManager.exe
states_check "$scenario" "$work/device" "$work/staged"
echo "$scenario passed"
