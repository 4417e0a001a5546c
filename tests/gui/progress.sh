#!/usr/bin/env bash
# progress.sh PROGRAM LABELSPY SLOWWRITES NETWMPING: a run over a slow link
# (each listing of a device folder, each file removed on either side and
# each KiB written to the device takes its time), on a device whose walk and
# whose removal take seconds each, tells where it is, and
# stays answering. From the press on the button is disabled and the label
# goes through the phases in order, the sending showing its module and more
# of it gone as it goes; all along the window answers the window manager's
# ping within a second.
set -euo pipefail
binary=$1
spy=$2
slow=$3
netwmping=$4
. "$(dirname "$0")/lib.sh"

begin_run
"$(dirname "$0")/../../scripts/demo-fixture" "$work"
desk="$work/desktop"
# A module large enough that its upload takes seconds, in writes of under a second.
head -c 819200 /dev/urandom >"$work/download/entries.dat"
# Folders enough that the walk takes seconds, one listing at a time, and data
# files enough in the removed module that its removal does, one at a time.
for i in $(seq -w 1 30); do mkdir -p "$work/device/My Documents/album $i"; done
for i in $(seq -w 1 10); do echo "leaf $i" >"$work/device/Storage Card/modules/plain/ledger/leaf$i.dat"; done
export ZMINSTALL_DEVICE="$work/device"
export ZM_LABEL_LOG="$work/labels"

# True while process $1 runs (a process ended but not yet waited for does not).
running() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"; }

# The last text the label was given, on one line.
last_shown() { awk '/^shown/ {text = $0; next} /^--$/ {last = text} END {print last}' "$ZM_LABEL_LOG"; }

start_in "$desk" 20 env LD_PRELOAD="$slow:$spy" ZMTEST_SLOW_FOLDER="$work/device" \
  ZMTEST_SLOW_LISTINGS=100000 ZMTEST_SLOW_REMOVALS=300000 ZMTEST_SLOW_MICROSECONDS=2000 \
  ZMTEST_SLOW_LOCAL_REMOVALS=200000 "$binary"
click_button "$window"
unanswered=
probes=0
while running "$pid"; do
  status=0
  "$netwmping" "$window" 2>/dev/null || status=$?
  # A window that has gone with the run's end answers nothing: not counted.
  if [ "$status" = 2 ] && running "$pid"; then unanswered+="${unanswered:+; }$(last_shown)"; fi
  probes=$((probes + 1))
  sleep 0.2
done
expect_exit "$pid" 0 5
pid=
expect_demo_result "$work"
[ -z "$unanswered" ] || fail "the window did not answer within a second while it showed: $unanswered"
[ "$probes" -ge 8 ] || fail "the run was over after $probes probes: not slow enough to tell"

# What the label was given, one record a line, its line breaks as "|".
shown=$(awk '/^--$/ {if (record ~ /^shown/) print record; record = ""; next}
  {record = record == "" ? $0 : record "|" $0}' "$ZM_LABEL_LOG")
[ -n "$shown" ] || fail "the label never changed"
if grep -v '^shown, button disabled: ' <<<"$shown"; then fail "the button was enabled during the run"; fi
phases=$(sed -E 's/^shown, button disabled: //' <<<"$shown" | awk '
  /^Reading the modules/ {p = "reading"} /^InstallManager is open/ {p = "waiting"}
  /^Sending module [0-9]+ of 3:\|/ {p = "sending"} /^Removing module 1 of 1:\|ledger$/ {p = "removing"}
  /^All modules are on/ {p = "cleaning"}
  p != last {print p; last = p}' | paste -sd ' ')
[ "$phases" = "reading waiting sending removing cleaning" ] ||
  fail "the label went through: $phases"$'\n'"$shown"
amounts=$(grep -oE '^shown, button disabled: Sending module [0-9] of 3:\|almanac\|[0-9.]+ (KB|MB) sent' <<<"$shown" |
  sort -u | wc -l)
[ "$amounts" -ge 3 ] || fail "the upload of almanac showed $amounts amounts sent:"$'\n'"$shown"
echo "progress test passed"
