# Shared by the GUI tests of the Linux and of the Windows program: the
# helpers of scripts/lib, the run's folder and X server, and checks of what a
# run leaves behind. Sourced; the tests set their own shell options.
# shellcheck shell=bash
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/x11.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/downloader.sh"

# The captions and messages of transfer/boxes.def by the names the code gives
# them, as the program shows them: "${texts[processFailed]}", "${texts[noAnswer]}".
# A name the table does not hold is an unbound variable.
# shellcheck disable=SC2034 # read by the tests that source this
declare -gA texts remedies
table=$(python3 "$(dirname "${BASH_SOURCE[0]}")/../../scripts/errorboxes.py" shell) ||
  fail "the box table cannot be read"
eval "$table"

# Fails unless a box recorded in the label log shows the message $1, then the
# folder $2 in lines no wider than the box's 36 characters that give the
# folder again when joined, then the remedy paragraph $3.
names_the_folder() {
  python3 - "$ZM_LABEL_LOG" "$1" "$2" "$3" <<'EOF' ||
import sys
log, message, folder, remedy = sys.argv[1:]
for label in open(log).read().split("\n--\n"):
    if label.startswith(message) and label.endswith(remedy):
        lines = label[len(message) : len(label) - len(remedy)].split("\n")
        sys.exit(0 if "".join(lines) == folder and max(map(len, lines)) <= 36 else 1)
sys.exit(1)
EOF
    fail "no box shows the folder $2 between its message and its remedy; labels shown: $(<"$ZM_LABEL_LOG")"
}

# Makes the run's folder $work and an X server of its own; when the test
# ends, for whatever reason, the program $pid (when one runs), the X server
# and the folder go. A test with more to undo traps EXIT itself, end_run last.
begin_run() {
  work=$(mktemp -d)
  trap end_run EXIT
  start_xvfb
}

end_run() {
  [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}

# Every entry below folder $1, sorted.
tree() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

# Fails unless folder $1 holds exactly the entries listed in $2.
same_tree() {
  [ "$(tree "$1")" = "$2" ] || fail "$1 holds:"$'\n'"$(tree "$1")"$'\n'"expected:"$'\n'"$2"
}

# Every entry below folder $1, each file with the checksum and size of its
# content; a link is an entry, never followed.
contents() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r entry; do
    if [ -f "$entry" ] && [ ! -L "$entry" ]; then
      printf '%s %s\n' "$(cksum <"$entry")" "$entry"
    else
      printf 'entry %s\n' "$entry"
    fi
  done)
}

# The checks below compare the demonstration's device, $work/device, with
# $device_before (its tree) and $device_contents (its contents) as the test
# took them before the run; $card is its storage card.

# Fails unless the device holds the entries it held before the run.
# shellcheck disable=SC2154 # $device_before is the test's
device_as_before() {
  [ "$(tree "$work/device" | unmarked)" = "$device_before" ] || fail "the device changed"
}

# Fails unless the device holds what it held before the run, content and
# all, leaving aside the entries whose lines match the extended regular
# expression $1.
# shellcheck disable=SC2154 # $device_contents is the test's
device_unchanged_but() {
  [ "$(contents "$work/device" | grep -Ev -- "$1" | unmarked)" = "$(grep -Ev -- "$1" <<<"$device_contents")" ] ||
    fail "the device changed:"$'\n'"$(diff <(echo "$device_contents") <(contents "$work/device"))"
}

# Fails unless the device holds what it held before the run, content and all.
device_unchanged() { device_unchanged_but '^$'; }

# The listing on standard input less the run's mark in the card's library,
# which a run that ends in a box after it marked the device leaves there.
unmarked() { grep -vx -- '.*\./Storage Card/ZMInstallMGR\.run' || true; }

# Fails unless the card's library holds the mark of a run to finish: an id
# of 32 hexadecimal digits.
marked() {
  grep -Eqx '[0-9a-f]{32}' "$card/ZMInstallMGR.run" 2>/dev/null || fail "the card holds no run's mark"
}

# Fails unless the demonstration in folder $1 (of scripts/demo-fixture) is as
# a complete run leaves it: the working library gone from the desktop;
# almanac sent from the download byte for byte, ledger removed, atlas and
# glossary untouched, and the file beside the library still there.
expect_demo_result() {
  local card="$1/device/Storage Card" file
  same_tree "$1/desktop" ./InstallManager.exe
  same_tree "$card/mods.d" "$(printf '%s\n' ./almanac.conf ./atlas.conf ./glossary.conf)"
  same_tree "$card/modules" "$(printf '%s\n' ./indexed ./indexed/glossary \
    ./indexed/glossary/glossary.dat ./indexed/glossary/glossary.idx ./notes ./notes/almanac \
    ./notes/almanac/entries.dat ./notes/almanac/entries.idx ./plain ./plain/atlas \
    ./plain/atlas/north.dat ./plain/atlas/north.idx ./plain/atlas/south.dat \
    ./plain/atlas/south.idx)"
  for file in modules/notes/almanac/entries.dat modules/notes/almanac/entries.idx mods.d/almanac.conf; do
    cmp -s "$1/download/${file##*/}" "$card/$file" || fail "${file##*/} arrived changed"
  done
  [ -f "$1/device/My Documents/notes.txt" ] || fail "an unrelated file went missing"
}
