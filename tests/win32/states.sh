#!/usr/bin/env bash
# One whole run of the Windows program under wine on a device in one of the
# states of ../gui/states-lib.sh, reached through RapiDevice and the tests'
# own rapi.dll, which refuses relative paths as a handheld does; the download
# stand-in performs the state's steps, and the device is checked afterwards.
program=$1
rapi=$2
installer=$3
prefix=$(realpath -m "$4")
scenario=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../gui/lib.sh"
. "$here/../gui/states-lib.sh"
. "$here/wine-lib.sh"

begin_wine_run
desk="$work/desktop"
mkdir -p "$work/device" "$work/staged" "$desk" "$work/program"
steps=$(states_arrange "$scenario" "$work/device" "$work/staged")
cp "$program" "$work/program/ZMInstallMGR.exe"
cp "$installer" "$desk/InstallManager.exe"
unset ZMINSTALL_DEVICE
"$here/wine-run" "$prefix"
cp "$rapi" "$prefix/drive_c/windows/system32/rapi.dll"

staged=$(winpath "$work/staged")
while read -r verb first second; do
  case $verb in
  copy) printf 'copy %s\\%s %s\r\n' "$staged" "$first" "$second" ;;
  *) printf '%s %s\r\n' "$verb" "$first" ;;
  esac
done <<<"$steps" >"$work/steps"
export ZMTEST_RAPI_FOLDER ZMTEST_INSTALLER_STEPS
ZMTEST_RAPI_FOLDER=$(winpath "$work/device")
ZMTEST_INSTALLER_STEPS=$(winpath "$work/steps")

start
click_button
expect_exit "$pid" 0 120
same_tree "$desk" ./InstallManager.exe
states_check "$scenario" "$work/device" "$work/staged"
echo "$scenario passed"
