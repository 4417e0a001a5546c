#!/usr/bin/env bash
# One whole run of the real program on the demonstration library: the button
# pressed by a click or by Alt+C, and each failure a real run can reach, with
# its box, its status and what stays behind.
set -euo pipefail
binary=$1
spy=$2
scenario=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

begin_run
"$here/../../scripts/demo-fixture" "$work"
card="$work/device/Storage Card"
desk="$work/desktop"
export ZMINSTALL_DEVICE="$work/device"
export ZM_LABEL_LOG="$work/labels"

downloader() { write_downloader "$desk/InstallManager.exe" "$1"; }

start() {
  (cd "$desk" && LD_PRELOAD="$spy" exec "$binary") &
  pid=$!
  window=$(wait_window "ZM Manager")
}

# Starts the program and clicks its button; expects the error box titled $1
# showing message $2, presses OK and expects status 255.
fails_with() {
  local box
  start
  click_button "$window"
  box=$(wait_window "$1" 30)
  grep -qxF -- "--" "$ZM_LABEL_LOG" || fail "no label was recorded"
  [[ $'--\n'"$(<"$ZM_LABEL_LOG")"$'\n' == *$'--\n'"$2"$'\n--\n'* ]] ||
    fail "the box does not show: $2"$'\n'"labels shown: $(<"$ZM_LABEL_LOG")"
  press_ok "$box"
  expect_exit "$pid" 255 30
}

device_before=$(tree "$work/device")

case $scenario in
click | alt-c)
  start
  if [ "$scenario" = click ]; then
    click_button "$window"
  else
    xdotool windowfocus --sync "$window"
    xdotool key --window "$window" alt+c
  fi
  expect_exit "$pid" 0 60
  expect_demo_result "$work"
  ;;
reader-present)
  touch "$desk/Quill.exe"
  fails_with "Process failed" "I'm shutting down because there is a copy of quill.exe in this directory.  You must NOT run this installer in your Quill directory."
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./Quill.exe)"
  ;;
no-device)
  unset ZMINSTALL_DEVICE
  fails_with "CeRapiInit failed" "Sorry, I could not connect to your mobile device"
  same_tree "$desk" ./InstallManager.exe
  ;;
device-gone)
  export ZMINSTALL_DEVICE="$work/unplugged"
  fails_with "rapiinit failed" $'Sorry, I could not connect to\nyour mobile device.'
  same_tree "$desk" ./InstallManager.exe
  ;;
no-configuration)
  rm "$card"/mods.d/*.conf
  echo notes >"$card/mods.d/notes.txt"
  device_before=$(tree "$work/device")
  fails_with "Process failed" "Sorry, I can't seem to open the files in local mods.d directory"
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./mods.d ./mods.d/notes.txt ./modules)"
  ;;
no-downloader)
  rm "$desk/InstallManager.exe"
  fails_with "Process failed" $'Sorry, I could not activate\n InstallManager.'
  same_tree "$desk" "$(printf '%s\n' ./mods.d ./mods.d/atlas.conf ./mods.d/glossary.conf ./mods.d/ledger.conf ./modules)"
  ;;
everything-deleted)
  downloader 'rm mods.d/*.conf'
  fails_with "Process failed" $'Sorry, I could not open a\nfile in the mods.d directory.'
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./mods.d ./modules)"
  ;;
no-data-path)
  downloader 'printf "[bad]\nKind=plain\n" > mods.d/bad.conf'
  fails_with "Process failed" "Failed to make string match for DataPath=."
  ;;
source-unreadable)
  downloader 'mkdir -p modules/plain/atlas; ln -s /nonexistent modules/plain/atlas/north.dat'
  fails_with "Process failed" "Sorry, I can't seem able to open source/host file on PC"
  ;;
destination-blocked)
  # A file stands where the new module's directory has to go.
  mkdir -p "$card/modules"
  echo blocker >"$card/modules/notes"
  device_before=$(tree "$work/device")
  fails_with "Process failed" "Sorry, I can't seem able to open destination file file on your mobile device for writing"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac

case $scenario in
click | alt-c) ;;
source-unreadable)
  # The update took atlas off the device before its first file; nothing else is
  # removed before every upload is done.
  [ ! -e "$card/mods.d/atlas.conf" ] || fail "atlas.conf stayed over data that was not replaced"
  for conf in glossary ledger; do [ -f "$card/mods.d/$conf.conf" ] || fail "$conf.conf was removed"; done
  [ -d "$desk/mods.d" ] || fail "the working library was deleted"
  ;;
destination-blocked | no-data-path)
  # Nothing is removed before every upload is done.
  for conf in atlas glossary ledger; do [ -f "$card/mods.d/$conf.conf" ] || fail "$conf.conf was removed"; done
  [ -d "$desk/mods.d" ] || fail "the working library was deleted"
  ;;
*)
  [ "$(tree "$work/device")" = "$device_before" ] || fail "the device changed"
  ;;
esac
echo "$scenario passed"
