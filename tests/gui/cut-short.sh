#!/usr/bin/env bash
# A run of the real program killed while it updates a large module, once a
# share ($3 percent) of the module's new bytes has reached the device: the
# module is whole or absent on the device, never listed over a mix of old and
# new data. A second run, from the working library the first left behind,
# then finishes the update. With "card-full" for $3 the run is not killed:
# the storage card, a small tmpfs, fills up during the update (as root only).
set -euo pipefail
binary=$1
slow=$2
percent=$3
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/states-lib.sh"

begin_run
card="$work/device/Storage Card"
desk="$work/desktop"
staged="$work/staged"
files=24
mkdir -p "$desk" "$staged/data"
if [ "$percent" = card-full ]; then
  mkdir -p "$card"
  if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=16m tmpfs "$card" 2>/dev/null; then
    echo "SKIP: a full card needs root, to mount a small tmpfs"
    exit 77
  fi
  trap 'umount -l "$card"; end_run' EXIT
fi

# On the device: atlas with small files, ledger beside it. The download
# program brings atlas again with larger files and a new configuration.
conf_file "$card/mods.d/atlas.conf" atlas ./modules/plain/atlas/
conf_file "$card/mods.d/ledger.conf" ledger ./modules/plain/ledger/
random_file "$card/modules/plain/ledger/east.dat" 20
for i in $(seq -w 1 $files); do
  random_file "$card/modules/plain/atlas/part$i.dat" 256
  random_file "$staged/data/part$i.dat" 2048
done
printf '[atlas]\r\nDescription=atlas test module, second edition\r\nDataPath=./modules/plain/atlas/\r\n' \
  >"$staged/atlas.conf"
cp -a "$work/device" "$staged/original"
total=$((files * 2048 * 1024))
write_downloader "$desk/InstallManager.exe" "mkdir -p modules/plain/atlas
cp \"$staged\"/data/*.dat modules/plain/atlas/
cp \"$staged/atlas.conf\" mods.d/atlas.conf"
export ZMINSTALL_DEVICE="$work/device"

start() { start_in "$desk" 20 "$binary"; }

# Bytes of atlas's folder on the device written since the marker was made.
arrived() {
  find "$card/modules/plain/atlas" -type f -newer "$work/marker" -printf '%s\n' 2>/dev/null |
    awk '{sum += $1} END {print sum + 0}'
}

# What the device holds of atlas: "old", "new" or "absent"; fails on a mix.
atlas_state() {
  local folder="$card/modules/plain/atlas" conf="$card/mods.d/atlas.conf" expected
  if [ ! -e "$conf" ]; then
    echo absent
    return
  fi
  if cmp -s "$conf" "$staged/original/Storage Card/mods.d/atlas.conf"; then
    expected="$staged/original/Storage Card/modules/plain/atlas"
    echo old
  elif cmp -s "$conf" "$staged/atlas.conf"; then
    expected="$staged/data"
    echo new
  else
    fail "atlas.conf holds neither edition"
  fi
  diff -r "$expected" "$folder" >/dev/null || fail "atlas is listed over a mix of data"
}

if [ "$percent" = card-full ]; then
  start
  click_button "$window"
  box=$(wait_window "${texts[processFailed]}" 60)
  press_ok "$box"
  expect_exit "$pid" 255 30
  state=$(atlas_state)
  [ "$state" != new ] || fail "atlas cannot have arrived whole on a full card"
  same_folder "$staged/original/Storage Card/modules/plain/ledger" "$card/modules/plain/ledger"
  [ -d "$desk/modules/plain/atlas" ] || fail "the working library was deleted"
  echo "the card filled up during the update: atlas $state"
  exit 0
fi

touch "$work/marker"
# About three seconds for the module's 48 MiB, as on a slow card.
export LD_PRELOAD=$slow ZMTEST_SLOW_FOLDER="$card" ZMTEST_SLOW_MICROSECONDS=60
start
unset LD_PRELOAD
click_button "$window"
deadline=$((SECONDS + 120))
while [ "$(arrived)" -lt $((total * percent / 100)) ]; do
  kill -0 "$pid" 2>/dev/null || fail "the run ended before $percent% had arrived"
  [ "$SECONDS" -lt "$deadline" ] || fail "$percent% did not arrive within 120s"
done
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
got=$(arrived)
state=$(atlas_state)
same_folder "$staged/original/Storage Card/modules/plain/ledger" "$card/modules/plain/ledger"
echo "killed with $((got * 100 / total))% of atlas's new bytes on the device: atlas $state"

start
click_button "$window"
expect_exit "$pid" 0 120
pid=
[ "$(atlas_state)" = new ] || fail "the second run did not finish the update"
same_tree "$desk" ./InstallManager.exe
same_tree "$card/mods.d" "$(printf '%s\n' ./atlas.conf ./ledger.conf)"
echo "cut short at $percent% passed"
