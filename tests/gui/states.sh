#!/usr/bin/env bash
# One whole run of the real program, the button clicked, on a device in one
# of the states of states-lib.sh, with a download stand-in that performs the
# state's steps; the device is checked afterwards.
binary=$1
scenario=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/states-lib.sh"

work=$(mktemp -d)
trap '[ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true; stop_xvfb; rm -rf "$work"' EXIT
start_xvfb
mkdir "$work/device" "$work/staged" "$work/desktop"
steps=$(states_arrange "$scenario" "$work/device" "$work/staged")

# The stand-in download program: the steps as shell commands.
{
  printf '#!/bin/sh\nset -e\n'
  while read -r verb first second; do
    first=${first//\\//} second=${second//\\//}
    case $verb in
    mkdir) printf 'mkdir -p "%s"\n' "$first" ;;
    copy) printf 'cp "%s/%s" "%s"\n' "$work/staged" "$first" "$second" ;;
    delete) printf 'rm "%s"\n' "$first" ;;
    esac
  done <<<"$steps"
} >"$work/desktop/InstallManager.exe"
chmod +x "$work/desktop/InstallManager.exe"

export ZMINSTALL_DEVICE="$work/device"
(cd "$work/desktop" && exec "$binary") &
pid=$!
window=$(wait_window "ZM Manager")
click_button
expect_exit "$pid" 0 60
same_tree "$work/desktop" ./InstallManager.exe
states_check "$scenario" "$work/device" "$work/staged"
echo "$scenario passed"
