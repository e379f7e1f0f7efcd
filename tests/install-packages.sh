#!/usr/bin/env bash
# Installs the Debian packages of the purposes named as arguments (the lists in packages.txt:
# build, demo, test, ci, bench, fresh-machine, ...) when some are missing; with everything in
# place it changes nothing and needs no network. Uses sudo when not run as root.
#   --list PURPOSE...   prints the packages instead, one a line, and installs nothing.
set -euo pipefail
list_file="$(dirname "$0")/../packages.txt"

list_only=""
if [ "${1:-}" = "--list" ]; then
  list_only=1
  shift
fi
if [ "$#" -eq 0 ]; then
  echo "usage: $0 [--list] PURPOSE..." >&2
  exit 2
fi

declare -A seen_purposes=()
packages=()
# Adds the packages of one purpose, and of the purposes it takes in, once each.
add_purpose() {
  local purpose=$1 found="" key words word
  [ -z "${seen_purposes[$purpose]:-}" ] || return 0
  seen_purposes[$purpose]=1
  while IFS=: read -r key words; do
    [ "$key" = "$purpose" ] || continue
    found=1
    for word in $words; do
      case $word in
        @*) add_purpose "${word#@}" ;;
        *) packages+=("$word") ;;
      esac
    done
  done < <(grep -v -E '^[[:space:]]*(#|$)' "$list_file")
  if [ -z "$found" ]; then
    echo "$0: packages.txt has no list for \"$purpose\"" >&2
    exit 2
  fi
}
for purpose in "$@"; do
  add_purpose "$purpose"
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

if [ -n "$list_only" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
