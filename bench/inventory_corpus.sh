#!/usr/bin/env bash
# Runs the archive inventory over archives found elsewhere: each ARCHIVE (or every archive below a
# DIRECTORY) is unpacked with the extract command of the Linux control file for its type, and its
# inventory is compared with that tree. Prints one line per archive and a tally at the end.
# Needs the inventory_check tool of the bench preset (cmake --preset bench && cmake --build
# --preset bench) or INVENTORY_CHECK naming one. Usage: inventory_corpus.sh ARCHIVE|DIRECTORY...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=${INVENTORY_CHECK:-$here/../build/bench/bench/inventory_check}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The control file's extract command for a file, by its name; nothing for a type it lacks.
extract_command() {
  case "${1,,}" in
    *.zip | *.jar | *.whl | *.egg | *.epub) echo "unzip -n -K -^" ;;
    *.7z) echo "7z x -aos -snld -y" ;;
    *.tar | *.tar.gz | *.tgz | *.tar.bz2 | *.tar.xz | *.tar.zst) echo "tar --skip-old-files -pxf" ;;
    *.lzh | *.lha | *.rar) echo "unar -s -D" ;;
  esac
}

declare -A tally=()
one() {
  local archive=$1 command tree result status
  command=$(extract_command "$archive")
  [ -n "$command" ] || return 0
  tree=$scratch/tree
  rm -rf "$tree" && mkdir "$tree"
  if ! (cd "$tree" && $command "$archive" </dev/null >/dev/null 2>&1); then
    echo "extract failed: $archive"
    tally["extract failed"]=$((${tally["extract failed"]:-0} + 1))
    return 0
  fi
  status=0
  result=$("$check" "$archive" "$tree" 2>&1) || status=$?
  case $status in
    0) tally[match]=$((${tally[match]:-0} + 1)); echo "match: $archive" ;;
    2) tally["not recognised"]=$((${tally["not recognised"]:-0} + 1))
       echo "not recognised: $archive" ;;
    *) local first=${result%%$'\n'*}
       local reason=${first%%:*}
       case $first in holds*twice) reason="holds twice" ;; the\ archive\ reader*) reason="reader stops" ;; esac
       tally["$reason"]=$((${tally["$reason"]:-0} + 1))
       echo "flagged: $archive: $(echo "$result" | head -3 | tr '\n' ';')" ;;
  esac
}

for argument in "$@"; do
  if [ -d "$argument" ]; then
    while IFS= read -r -d '' file; do one "$file"; done < <(find "$argument" -type f -print0 | sort -z)
  else
    one "$(realpath "$argument")"
  fi
done
echo "== tally"
for reason in "${!tally[@]}"; do echo "$reason: ${tally[$reason]}"; done | sort
