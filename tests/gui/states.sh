#!/usr/bin/env bash
# One whole run of the real program, the button clicked, on a device in one
# of the states of states-lib.sh, with a download stand-in that performs the
# state's steps; the device is checked afterwards.
#
#   states.sh PROGRAM STATE
#   states.sh --list    the states, one a line
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/states-lib.sh"
if [ "${1:-}" = --list ]; then
  states_list
  exit 0
fi
binary=$1
scenario=$2

begin_run
mkdir "$work/device" "$work/staged" "$work/desktop"
steps=$(states_arrange "$scenario" "$work/device" "$work/staged")

write_steps_downloader "$work/desktop/InstallManager.exe" "$work/staged" <<<"$steps"
export ZMINSTALL_DEVICE="$work/device"
start_in "$work/desktop" 20 "$binary"
click_button "$window"
expect_exit "$pid" 0 60
same_tree "$work/desktop" ./InstallManager.exe
states_check "$scenario" "$work/device" "$work/staged"
echo "$scenario passed"
