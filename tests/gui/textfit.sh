#!/usr/bin/env bash
# textfit.sh TEXTFIT [WINE-RUN]: every line of the window's button and label
# fits the room the window gives it, measured by the toolkit in an X server
# of its own; with WINE-RUN, the Windows build under wine in a fresh prefix,
# as a new user's would be.
set -euo pipefail
textfit=$1
. "$(dirname "$0")/lib.sh"

begin_run
if [ "$#" -gt 1 ]; then
  trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; end_run' EXIT
  "$2" "$work/prefix" "$textfit" || fail "the text does not fit the window under wine"
else
  "$textfit" || fail "the text does not fit the window"
fi
echo "textfit passed"
