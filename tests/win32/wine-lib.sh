# Shared by the whole runs of the Windows program under wine: sourced after
# ../gui/lib.sh by scripts that set $here.
# shellcheck shell=bash

# Begins a run, as begin_run does, with the arguments that the runs get:
# PROGRAM RAPI INSTALLER PREFIX SCENARIO, kept in $rapi, $installer, $prefix
# and $scenario. The program goes into $work/program, the desktop folder is
# $desk, and the wine prefix is made. When the run ends, every wine process
# of the prefix goes too (the next run has an X server of its own).
# shellcheck disable=SC2154 # $work comes from begin_run, $here from the caller
begin_wine_run() {
  # shellcheck disable=SC2034 # read by the run scripts
  rapi=$2 installer=$3 prefix=$(realpath -m "$4") scenario=$5
  begin_run
  trap end_wine_run EXIT
  desk="$work/desktop"
  mkdir -p "$desk" "$work/program"
  cp "$1" "$work/program/ZMInstallMGR.exe"
  unset ZMINSTALL_DEVICE
  "$here/wine-run" "$prefix"
}

end_wine_run() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  end_run
}

# Writes the steps on standard input, as states_arrange prints them, into
# file $2 for the stand-in InstallManager.exe: each NAME that a "copy NAME TO"
# copies is a file in folder $1, named by its wine path.
windows_steps() {
  local from verb first second
  from=$(winpath "$1")
  while read -r verb first second; do
    case $verb in
    copy) printf 'copy %s\\%s %s\r\n' "$from" "$first" "$second" ;;
    *) printf '%s %s\r\n' "$verb" "$first" ;;
    esac
  done >"$2"
}

# Starts the program in $work/program from the desktop folder and waits for
# its window, 180 by 250.
# shellcheck disable=SC2154 # $window comes from start_in
start() {
  # The first start in a fresh wine prefix is slow.
  start_in "$desk" 120 "$here/wine-run" "$prefix" "$work/program/ZMInstallMGR.exe"
  local width height
  read -r _ _ width height < <(geometry "$window")
  [ "${width}x$height" = 180x250 ] || fail "window ${width}x${height}, expected 180x250"
}
