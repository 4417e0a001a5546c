#!/usr/bin/env bash
# A run of the real program broken off in one phase ($4), then a second
# start in the folder it left, in which the download program changes nothing
# the first did not: the second start ends with status 0 and leaves the
# device byte for byte as one run without the break leaves it. The download
# program brings atlas again with larger files and a new configuration,
# brings almanac and deletes ledger; it makes its changes once, in the first
# of its runs that comes to its end.
#
#   second-start.sh PROGRAM SLOWWRITES READDIRFAULT PHASE
#   second-start.sh --list    the phases, one a line: each is a function phase_NAME
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/states-lib.sh"

phase_before-downloading() {
  # Killed while the library is copied down.
  export ZMTEST_SLOW_FOLDER="$desk" ZMTEST_SLOW_MICROSECONDS=400000
  start "$desk" "$work/device" "$slow"
  click_button "$window"
  # shellcheck disable=SC2016 # kill_when evaluates it, again and again
  kill_when '[ -e "$desk/mods.d/ZMInstallMGR.new" ]'
  [ ! -e "$work/changed" ] || fail "the download program ran"
  [ ! -e "$desk/modules/ZMInstallMGR.record" ] || fail "the record was written"
}

phase_downloading() {
  # Killed while the download program is open.
  touch "$work/kill-tool"
  start "$desk" "$work/device" ""
  click_button "$window"
  ended_within "$pid" 60 || fail "the run was not killed"
  wait "$pid" 2>/dev/null || true
  pid=
}

phase_left-open() {
  # Killed while the download program is open, which stays open: a start
  # meanwhile shows its box, starts nothing and changes nothing on either
  # side, until the program has ended.
  touch "$work/leave-open"
  start "$desk" "$work/device" ""
  click_button "$window"
  ended_within "$pid" 60 || fail "the run was not killed"
  wait "$pid" 2>/dev/null || true
  pid=
  local program
  program=$(cut -d ' ' -f 1 "$desk/modules/ZMInstallMGR.working")
  [ -d "/proc/$program" ] || fail "the download program did not stay open"
  cp -a "$work/device" "$work/device-at-kill"
  cp -a "$desk" "$work/desktop-at-kill"
  start "$desk" "$work/device" ""
  click_button "$window"
  box=$(wait_window "${texts[processFailed]}" 60 "$pid")
  press_ok "$box"
  expect_exit "$pid" 255 30
  pid=
  same_folder "$work/device-at-kill" "$work/device"
  same_folder "$work/desktop-at-kill" "$desk"
  [ "$(wc -l <"$work/starts")" -eq 1 ] || fail "the download program was started again"
  touch "$work/release"
  # Its new parent may never wait for it: a zombie has ended too.
  local deadline=$((SECONDS + 60))
  while [ -d "/proc/$program" ] && [ "$(cut -d ' ' -f 3 "/proc/$program/stat")" != Z ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the download program did not end"
    sleep 0.1
  done
}

phase_sending() {
  # Killed during atlas's update: its configuration is off the device.
  export ZMTEST_SLOW_FOLDER="$card" ZMTEST_SLOW_MICROSECONDS=8000
  start "$desk" "$work/device" "$slow"
  click_button "$window"
  # shellcheck disable=SC2016 # kill_when evaluates it, again and again
  kill_when '[ ! -e "$card/mods.d/atlas.conf" ] && [ -n "$(find "$card/modules/plain/atlas" -newer "$desk/modules/ZMInstallMGR.record" -type f)" ]'
  [ ! -e "$card/mods.d/atlas.conf" ] || fail "atlas was sent whole before the kill"
}

phase_removing() {
  # Killed during ledger's removal, its configuration still on the device.
  export ZMTEST_SLOW_FOLDER="$card" ZMTEST_SLOW_REMOVALS=50000
  start "$desk" "$work/device" "$slow"
  click_button "$window"
  # shellcheck disable=SC2016 # kill_when evaluates it, again and again
  kill_when '[ "$(ledger_files)" -lt 38 ]'
  [ -e "$card/mods.d/ledger.conf" ] || fail "ledger was removed whole before the kill"
}

phase_cleanup() {
  # The cleanup's listing of mods.d (the third, after the two catalogues)
  # breaks off: its box, once every module is on the device.
  export ZM_READDIR_FAULT="mods.d 3 0"
  start "$desk" "$work/device" "$fault"
  click_button "$window"
  box=$(wait_window "${texts[processFailed]}" 60 "$pid")
  press_ok "$box"
  expect_exit "$pid" 255 30
  pid=
  unset ZM_READDIR_FAULT
  [ -d "$desk/mods.d" ] || fail "the cleanup's box came after mods.d went"
  grep -qx "ZMInstallMGR record: every module was sent" "$desk/modules/ZMInstallMGR.record" ||
    fail "the record does not say every module was sent"
}

if [ "${1:-}" = --list ]; then
  declare -F | sed -n 's/^declare -f phase_//p'
  exit 0
fi
binary=$1
slow=$2
fault=$3
phase=$4
declare -F "phase_$phase" >/dev/null || fail "unknown phase $phase"

begin_run
card="$work/device/Storage Card"
desk="$work/desktop"
staged="$work/staged"
mkdir -p "$desk" "$staged/atlas" "$staged/almanac"
conf_file "$card/mods.d/atlas.conf" atlas ./modules/plain/atlas/
conf_file "$card/mods.d/ledger.conf" ledger ./modules/plain/ledger/
conf_file "$card/mods.d/glossary.conf" glossary ./modules/indexed/glossary/
for i in 1 2 3 4; do random_file "$card/modules/plain/atlas/part$i.dat" 8; done
for i in $(seq -w 1 40); do random_file "$card/modules/plain/ledger/leaf$i.dat" 1; done
random_file "$card/modules/indexed/glossary/glossary.dat" 4
for i in 1 2 3 4 5 6; do random_file "$staged/atlas/part$i.dat" 64; done
printf '[atlas]\r\nDescription=atlas test module, second edition\r\nDataPath=./modules/plain/atlas/\r\n' \
  >"$staged/atlas.conf"
conf_file "$staged/almanac.conf" almanac ./modules/notes/almanac/
random_file "$staged/almanac/entries.dat" 16
# Copies of the configuration files as large as a long description makes
# them: copying one down takes a while when the desktop's disk is slow.
for conf in "$card"/mods.d/*.conf; do head -c 2000 /dev/zero | tr '\0' ';' >>"$conf"; done
write_downloader "$desk/InstallManager.exe" "echo start >>../starts
[ -e ../changed ] && exit 0
if [ -e ../leave-open ]; then
  rm ../leave-open
  until [ -s modules/ZMInstallMGR.working ]; do sleep 0.05; done
  kill -9 \$PPID
  # It ends too when the test's folder goes, however the test ended.
  until [ -e ../release ] || [ ! -e ../starts ]; do sleep 0.05; done
fi
mkdir -p modules/plain/atlas modules/notes/almanac
cp \"$staged\"/atlas/*.dat modules/plain/atlas/
cp \"$staged/atlas.conf\" mods.d/atlas.conf
cp \"$staged/almanac/entries.dat\" modules/notes/almanac/
cp \"$staged/almanac.conf\" mods.d/almanac.conf
rm mods.d/ledger.conf
: > ../changed
if [ -e ../kill-tool ]; then rm ../kill-tool; kill -9 \$PPID; fi"

# The device one run without a break leaves, made in a folder of its own.
mkdir "$work/uncut"
cp -a "$work/device" "$work/uncut/device"
mkdir "$work/uncut/desktop"
cp "$desk/InstallManager.exe" "$work/uncut/desktop/"

# Starts the program in folder $1 on the device folder $2, with $3 preloaded.
start() { start_in "$1" 20 env ZMINSTALL_DEVICE="$2" LD_PRELOAD="$3" "$binary"; }

start "$work/uncut/desktop" "$work/uncut/device" ""
click_button "$window"
expect_exit "$pid" 0 60

# Kills the run once the command $1 succeeds.
kill_when() {
  local deadline=$((SECONDS + 60))
  until eval "$1"; do
    kill -0 "$pid" 2>/dev/null || fail "the run ended before it could be broken off"
    [ "$SECONDS" -lt "$deadline" ] || fail "the run did not come to the point within 60s"
  done
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

ledger_files() { find "$card/modules/plain/ledger" -type f 2>/dev/null | wc -l; }

"phase_$phase"
unset ZMTEST_SLOW_FOLDER ZMTEST_SLOW_MICROSECONDS ZMTEST_SLOW_REMOVALS

start "$desk" "$work/device" ""
click_button "$window"
expect_exit "$pid" 0 60
pid=
same_tree "$desk" ./InstallManager.exe
same_folder "$work/uncut/device" "$work/device"
echo "broken off $phase: the second start finished the run"
