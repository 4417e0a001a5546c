#!/usr/bin/env bash
# wine-downloader.sh PROGRAM SPY INSTALLER PREFIX SCENARIO: a whole run of the
# Linux program on the demonstration library whose download program is the
# Windows tests' stand-in INSTALLER, which the program starts with wine from
# the search path in the wine prefix PREFIX (made on first use), and which
# ends with its work done (runs) or with the status of an unhandled
# breakpoint after it (breakpoint); or, in the scenario no-wine, finds no
# wine to start it with. The stand-in comes from
# the Windows build: without it the test is skipped.
#
#   wine-downloader.sh --list    the scenarios, one a line: each is a function scenario_NAME
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/../win32/wine-lib.sh"

# Starts the program with the Windows stand-in under wine; expects a
# complete run. With $1 "breakpoint" the stand-in ends as an unhandled
# breakpoint leaves it, its work done.
completes_under_wine() {
  # Wine ends with the low byte of the Windows program's status, 3 for the
  # 0x80000003 of an unhandled breakpoint: an ordinary exit status on Linux,
  # where only a signal is a crash.
  [ "$1" != breakpoint ] || printf 'exit 0x80000003\r\n' >>"$work/installer-steps"
  # The environment wine-run gives the Windows tests' runs, for the wine
  # that the program starts.
  "$here/../win32/wine-run" "$prefix"
  export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  start_in "$desk" 20 "$binary"
  click_button "$window"
  expect_exit "$pid" 0 120
  expect_demo_result "$work"
}

scenario_runs() { completes_under_wine runs; }

scenario_breakpoint() { completes_under_wine breakpoint; }

scenario_no-wine() {
  local box
  start_in "$desk" 20 env PATH=/nonexistent LD_PRELOAD="$spy" "$binary"
  click_button "$window"
  box=$(wait_window "${texts[processFailed]}" 30 "$pid")
  names_the_folder "${texts[cannotActivate]}" "$desk" "${remedies[cannotActivate]}"
  press_ok "$box"
  expect_exit "$pid" 255 30
  same_tree "$desk" "$(printf '%s\n' ./InstallManager.exe ./mods.d ./mods.d/atlas.conf ./mods.d/glossary.conf ./mods.d/ledger.conf ./modules \
    ./modules/ZMInstallMGR.record ./modules/ZMInstallMGR.working)"
  # But for the mark of the run the next start is to finish.
  device_as_before
  [ "$(find "$work/device" -name ZMInstallMGR.run | wc -l)" = 1 ] || fail "the device holds no mark"
}

if [ "${1:-}" = --list ]; then
  declare -F | sed -n 's/^declare -f scenario_//p'
  exit 0
fi
binary=$1
spy=$2
installer=$3
prefix=$(realpath -m "$4")
scenario=$5
declare -F "scenario_$scenario" >/dev/null || fail "unknown scenario $scenario"
if [ ! -f "$installer" ]; then
  echo "skipped: no Windows stand-in download program at $installer (make windows builds it)"
  exit 77
fi
if [ "$scenario" != no-wine ] && ! command -v wine >/dev/null; then
  echo "skipped: no wine on the search path (scripts/bootstrap installs it)"
  exit 77
fi

begin_run
end_wine_prefix() {
  if [ "$scenario" != no-wine ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
  end_run
}
trap end_wine_prefix EXIT
"$here/../../scripts/demo-fixture" "$work"
desk="$work/desktop"
cp "$installer" "$desk/InstallManager.exe"
export ZMINSTALL_DEVICE="$work/device"
export ZM_LABEL_LOG="$work/labels"
export ZMTEST_INSTALLER_STEPS
ZMTEST_INSTALLER_STEPS=$(winpath "$work/installer-steps")
windows_steps "$work/download" "$work/installer-steps" <"$work/steps"
device_before=$(tree "$work/device")

"scenario_$scenario"
echo "$scenario passed"
