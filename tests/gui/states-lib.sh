# The device states of the whole-run tests, shared by the runs of the Linux
# and of the Windows program. Sourced after lib.sh.
#
# states_arrange SCENARIO DEVICE STAGED lays out the device folder, puts the
# files that the download program brings into STAGED, and prints the
# program's steps, one a line: "mkdir DIR", "copy NAME TO" (NAME a file in
# STAGED) or "delete FILE", paths relative to the desktop folder with "\".
# states_check SCENARIO DEVICE STAGED fails unless the device holds what the
# run must leave on it, byte for byte where it matters. The working library
# holds mods.d and modules before the steps run: no step makes them again.
# Each state is a pair of functions, arrange_STATE and check_STATE, which see
# $device, $card, $staged and (checking) $was; states_list names the states.
# shellcheck shell=bash

# Writes $2 KiB of random bytes into file $1, making its folder.
random_file() {
  mkdir -p "$(dirname "$1")"
  head -c "$(($2 * 1024))" /dev/urandom >"$1"
}

# Writes a configuration file $1 for module $2 with DataPath $3.
conf_file() {
  mkdir -p "$(dirname "$1")"
  printf '[%s]\r\nDescription=%s test module\r\nDataPath=%s\r\n' "$2" "$2" "$3" >"$1"
}

# Fails unless files $1 and $2 hold the same bytes.
same_bytes() { cmp -s "$1" "$2" || fail "$2 does not hold the bytes of $1"; }

# Keeps a copy of the whole device as it is, to compare what must not change.
keep_original() { cp -a "$1" "$2/original"; }

# Fails unless folder $1 holds the same entries with the same bytes as $2.
same_folder() {
  diff -r "$1" "$2" >/dev/null || fail "$2 changed:"$'\n'"$(diff -r "$1" "$2" | head -n 20)"
}

arrange_shared-folder() {
  # The download program renames atlas to compass, keeping its folder, and
  # brings new data into it.
  conf_file "$card/mods.d/atlas.conf" atlas ./modules/plain/atlas/
  random_file "$card/modules/plain/atlas/north.dat" 40
  conf_file "$card/mods.d/ledger.conf" ledger ./modules/plain/ledger/
  random_file "$card/modules/plain/ledger/east.dat" 20
  conf_file "$staged/compass.conf" compass ./modules/plain/atlas/
  random_file "$staged/north.dat" 48
  printf '%s\n' 'delete mods.d\atlas.conf' 'copy compass.conf mods.d\compass.conf' \
    'mkdir modules\plain' 'mkdir modules\plain\atlas' \
    'copy north.dat modules\plain\atlas\north.dat'
}

check_shared-folder() {
  same_tree "$card/mods.d" "$(printf '%s\n' ./compass.conf ./ledger.conf)"
  same_bytes "$staged/compass.conf" "$card/mods.d/compass.conf"
  same_tree "$card/modules/plain/atlas" ./north.dat
  same_bytes "$staged/north.dat" "$card/modules/plain/atlas/north.dat"
  same_folder "$was/Storage Card/modules/plain/ledger" "$card/modules/plain/ledger"
}

arrange_config-folder() {
  # A module whose DataPath names the configuration folder is deleted.
  conf_file "$card/mods.d/atlas.conf" atlas ./modules/plain/atlas/
  random_file "$card/modules/plain/atlas/north.dat" 40
  conf_file "$card/mods.d/ledger.conf" ledger ./modules/plain/ledger/
  random_file "$card/modules/plain/ledger/east.dat" 20
  conf_file "$card/mods.d/quirk.conf" quirk ./mods.d/
  printf '%s\n' 'delete mods.d\quirk.conf'
}

check_config-folder() {
  same_tree "$card/mods.d" "$(printf '%s\n' ./atlas.conf ./ledger.conf)"
  for name in atlas ledger; do same_bytes "$was/Storage Card/mods.d/$name.conf" "$card/mods.d/$name.conf"; done
  same_folder "$was/Storage Card/modules" "$card/modules"
}

arrange_empty-library() {
  # The card's library holds no module yet; the program brings the first.
  mkdir -p "$card/library/mods.d"
  conf_file "$staged/almanac.conf" almanac ./modules/notes/almanac/
  random_file "$staged/entries.dat" 64
  printf '%s\n' 'mkdir modules\notes' 'mkdir modules\notes\almanac' \
    'copy entries.dat modules\notes\almanac\entries.dat' 'copy almanac.conf mods.d\almanac.conf'
}

check_empty-library() {
  same_tree "$device" "$(printf '%s\n' "./My Documents" "./My Documents/memo.txt" "./Storage Card" \
    "./Storage Card/library" "./Storage Card/library/mods.d" \
    "./Storage Card/library/mods.d/almanac.conf" "./Storage Card/library/modules" \
    "./Storage Card/library/modules/notes" "./Storage Card/library/modules/notes/almanac" \
    "./Storage Card/library/modules/notes/almanac/entries.dat")"
  same_bytes "$staged/almanac.conf" "$card/library/mods.d/almanac.conf"
  same_bytes "$staged/entries.dat" "$card/library/modules/notes/almanac/entries.dat"
}

arrange_readme-library() {
  # The card's library holds a readme and an old copy of a configuration,
  # but no configuration file: it is empty, and the first module goes into it.
  mkdir -p "$card/library/mods.d"
  echo "Modules go here" >"$card/library/mods.d/readme.txt"
  conf_file "$card/library/mods.d/atlas.conf.old" atlas ./modules/plain/atlas/
  conf_file "$staged/almanac.conf" almanac ./modules/notes/almanac/
  random_file "$staged/entries.dat" 64
  printf '%s\n' 'mkdir modules\notes' 'mkdir modules\notes\almanac' \
    'copy entries.dat modules\notes\almanac\entries.dat' 'copy almanac.conf mods.d\almanac.conf'
}

check_readme-library() {
  same_tree "$card/library" "$(printf '%s\n' ./mods.d ./mods.d/almanac.conf ./mods.d/atlas.conf.old \
    ./mods.d/readme.txt ./modules ./modules/notes ./modules/notes/almanac \
    ./modules/notes/almanac/entries.dat)"
  for name in readme.txt atlas.conf.old; do
    same_bytes "$was/Storage Card/library/mods.d/$name" "$card/library/mods.d/$name"
  done
  same_bytes "$staged/almanac.conf" "$card/library/mods.d/almanac.conf"
  same_bytes "$staged/entries.dat" "$card/library/modules/notes/almanac/entries.dat"
}

arrange_two-libraries() {
  # One library in the device's memory, one on its card; a module of each
  # is deleted.
  conf_file "$device/My Documents/library/mods.d/atlas.conf" atlas ./modules/plain/atlas/
  random_file "$device/My Documents/library/modules/plain/atlas/north.dat" 40
  conf_file "$card/mods.d/ledger.conf" ledger ./modules/plain/ledger/
  random_file "$card/modules/plain/ledger/east.dat" 20
  conf_file "$card/mods.d/glossary.conf" glossary ./modules/indexed/glossary/glossary
  random_file "$card/modules/indexed/glossary/glossary.dat" 30
  printf '%s\n' 'delete mods.d\atlas.conf' 'delete mods.d\ledger.conf'
}

check_two-libraries() {
  same_tree "$device/My Documents/library" "$(printf '%s\n' ./mods.d ./modules ./modules/plain)"
  same_tree "$card" "$(printf '%s\n' ./mods.d ./mods.d/glossary.conf ./modules ./modules/indexed \
    ./modules/indexed/glossary ./modules/indexed/glossary/glossary.dat ./modules/plain)"
  same_folder "$was/Storage Card/modules/indexed" "$card/modules/indexed"
  same_bytes "$was/Storage Card/mods.d/glossary.conf" "$card/mods.d/glossary.conf"
}

arrange_no-library() {
  # A device without any library gets one at its top for its first module.
  conf_file "$staged/almanac.conf" almanac ./modules/notes/almanac/
  random_file "$staged/entries.dat" 64
  printf '%s\n' 'mkdir modules\notes' 'mkdir modules\notes\almanac' \
    'copy entries.dat modules\notes\almanac\entries.dat' 'copy almanac.conf mods.d\almanac.conf'
}

check_no-library() {
  same_tree "$device" "$(printf '%s\n' "./My Documents" "./My Documents/memo.txt" ./mods.d \
    ./mods.d/almanac.conf ./modules ./modules/notes ./modules/notes/almanac \
    ./modules/notes/almanac/entries.dat)"
  same_bytes "$staged/almanac.conf" "$device/mods.d/almanac.conf"
  same_bytes "$staged/entries.dat" "$device/modules/notes/almanac/entries.dat"
}

arrange_backslash-path() {
  # DataPath written with backslashes: atlas is updated, compass is new.
  # shellcheck disable=SC1003 # a backslash ends the path, not the quote
  conf_file "$card/mods.d/atlas.conf" atlas '.\modules\plain\atlas\'
  random_file "$card/modules/plain/atlas/north.dat" 40
  random_file "$staged/north.dat" 44
  # shellcheck disable=SC1003 # a backslash ends the path, not the quote
  conf_file "$staged/compass.conf" compass '.\modules\notes\compass\'
  random_file "$staged/pages.dat" 24
  printf '%s\n' 'mkdir modules\plain' 'mkdir modules\plain\atlas' \
    'copy north.dat modules\plain\atlas\north.dat' 'mkdir modules\notes' \
    'mkdir modules\notes\compass' 'copy pages.dat modules\notes\compass\pages.dat' \
    'copy compass.conf mods.d\compass.conf'
}

check_backslash-path() {
  same_tree "$card/mods.d" "$(printf '%s\n' ./atlas.conf ./compass.conf)"
  same_bytes "$was/Storage Card/mods.d/atlas.conf" "$card/mods.d/atlas.conf"
  same_bytes "$staged/north.dat" "$card/modules/plain/atlas/north.dat"
  same_bytes "$staged/compass.conf" "$card/mods.d/compass.conf"
  same_tree "$card/modules/notes/compass" ./pages.dat
  same_bytes "$staged/pages.dat" "$card/modules/notes/compass/pages.dat"
}

arrange_updates() {
  # Three updates: atlas drops south.dat, ledger and almanac move to a
  # folder of their own, and glossary drops its index in a folder whose
  # name vantrel shares as a prefix. Almanac's old folder is compass's.
  conf_file "$card/mods.d/atlas.conf" atlas ./modules/plain/atlas/
  random_file "$card/modules/plain/atlas/north.dat" 40
  random_file "$card/modules/plain/atlas/south.dat" 30
  conf_file "$card/mods.d/ledger.conf" ledger ./modules/plain/ledger/
  random_file "$card/modules/plain/ledger/east.dat" 20
  conf_file "$card/mods.d/glossary.conf" glossary ./modules/indexed/glossary/glossary
  random_file "$card/modules/indexed/glossary/glossary.dat" 30
  random_file "$card/modules/indexed/glossary/glossary.idx" 10
  conf_file "$card/mods.d/vantrel.conf" vantrel ./modules/indexed/glossary/vantrel
  random_file "$card/modules/indexed/glossary/vantrel.dat" 12
  conf_file "$card/mods.d/compass.conf" compass ./modules/plain/compass/
  random_file "$card/modules/plain/compass/pages.dat" 16
  conf_file "$card/mods.d/almanac.conf" almanac ./modules/plain/compass/
  conf_file "$staged/atlas.conf" atlas ./modules/plain/atlas/
  random_file "$staged/north.dat" 44
  conf_file "$staged/ledger.conf" ledger ./modules/notes/ledger/
  random_file "$staged/west.dat" 24
  conf_file "$staged/glossary.conf" glossary ./modules/indexed/glossary/glossary
  random_file "$staged/glossary.dat" 32
  conf_file "$staged/almanac.conf" almanac ./modules/notes/almanac/
  random_file "$staged/entries.dat" 8
  printf '%s\n' 'mkdir modules\plain' 'mkdir modules\plain\atlas' \
    'copy north.dat modules\plain\atlas\north.dat' 'copy atlas.conf mods.d\atlas.conf' \
    'mkdir modules\notes' 'mkdir modules\notes\ledger' \
    'copy west.dat modules\notes\ledger\west.dat' 'copy ledger.conf mods.d\ledger.conf' \
    'mkdir modules\indexed' 'mkdir modules\indexed\glossary' \
    'copy glossary.dat modules\indexed\glossary\glossary.dat' \
    'copy glossary.conf mods.d\glossary.conf' 'mkdir modules\notes\almanac' \
    'copy entries.dat modules\notes\almanac\entries.dat' 'copy almanac.conf mods.d\almanac.conf'
}

check_updates() {
  same_tree "$card/mods.d" "$(printf './%s.conf\n' almanac atlas compass glossary ledger vantrel)"
  for name in almanac atlas glossary ledger; do
    same_bytes "$staged/$name.conf" "$card/mods.d/$name.conf"
  done
  same_tree "$card/modules" "$(printf '%s\n' ./indexed ./indexed/glossary \
    ./indexed/glossary/glossary.dat ./indexed/glossary/glossary.idx \
    ./indexed/glossary/vantrel.dat ./notes ./notes/almanac ./notes/almanac/entries.dat \
    ./notes/ledger ./notes/ledger/west.dat ./plain ./plain/atlas ./plain/atlas/north.dat \
    ./plain/compass ./plain/compass/pages.dat)"
  same_bytes "$staged/north.dat" "$card/modules/plain/atlas/north.dat"
  same_bytes "$staged/west.dat" "$card/modules/notes/ledger/west.dat"
  same_bytes "$staged/glossary.dat" "$card/modules/indexed/glossary/glossary.dat"
  same_bytes "$staged/entries.dat" "$card/modules/notes/almanac/entries.dat"
  for file in indexed/glossary/glossary.idx indexed/glossary/vantrel.dat plain/compass/pages.dat; do
    same_bytes "$was/Storage Card/modules/$file" "$card/modules/$file"
  done
}

# The states, one a line.
states_list() { declare -F | sed -n 's/^declare -f arrange_//p'; }

states_arrange() {
  local scenario=$1 device=$2 staged=$3
  local card="$device/Storage Card"
  declare -F "arrange_$scenario" >/dev/null || fail "unknown scenario $scenario"
  mkdir -p "$device/My Documents"
  echo "Meeting at nine" >"$device/My Documents/memo.txt"
  "arrange_$scenario"
  keep_original "$device" "$staged"
}

states_check() {
  local scenario=$1 device=$2 staged=$3
  local card="$device/Storage Card" was="$staged/original"
  same_folder "$was/My Documents/memo.txt" "$device/My Documents/memo.txt"
  "check_$scenario"
}
