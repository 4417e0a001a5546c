# The stand-in for the module-download program that the demonstration and
# the tests of the Linux program put into the desktop folder as
# InstallManager.exe: a shell script that works on mods.d and modules in its
# current directory, as the real program does. Sourced; sets no options.
# shellcheck shell=bash

# Writes the stand-in $1 running the shell commands $2, up to the first that fails.
write_downloader() {
  printf '#!/bin/sh\n# Stands in for the module-download program.\nset -e\n%s\n' "$2" >"$1"
  chmod +x "$1"
}

# Writes the stand-in $1 performing the steps on standard input, one a line,
# as the Windows tests' stand-in reads them: "mkdir DIR", "copy NAME TO"
# (NAME a file in folder $2) or "delete FILE", the paths relative to the
# working library with "\".
write_steps_downloader() {
  local verb first second commands=""
  while read -r verb first second; do
    first=${first//\\//} second=${second//\\//}
    case $verb in
    mkdir) commands+=$(printf 'mkdir -p "%s"' "$first") ;;
    copy) commands+=$(printf 'cp "%s/%s" "%s"' "$2" "$first" "$second") ;;
    delete) commands+=$(printf 'rm "%s"' "$first") ;;
    *)
      echo "unknown step: $verb $first $second" >&2
      return 1
      ;;
    esac
    commands+=$'\n'
  done
  write_downloader "$1" "${commands%$'\n'}"
}
