#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what DUV2 needs, builds it, installs it into a
# temporary directory, makes a few sample archives there and lets DUV2 extract, test, list and
# convert them with its default control file, on this console. Only the build (build/demo) stays;
# the temporary directory is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tests/install-packages.sh build-essential cmake zip unzip arj

echo "== Building"
cmake -S . -B build/demo -DDUV2_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" >/dev/null

demo=$(mktemp -d /tmp/duv2-demo.XXXXXX)
trap 'rm -rf "$demo"' EXIT
cmake --install build/demo --prefix "$demo/duv2" >/dev/null

# The archives lie on drive C:, a directory of the demo's own, so that the default temporary
# directory C:\DUV2SWP is made there too; Z: is the rest of the host, where the program lies.
export COMSPEC="$demo/duv2/bin/duv2cmd"
export DUV2_DRIVES="C=$demo/c;Z=/"
export PATH="$demo/duv2/bin:$PATH"
work="$demo/c/WORK"
mkdir -p "$work/src/DOCS"
printf 'DUV2 converts archives.\n' >"$work/src/README.TXT"
printf 'one\ntwo\nthree\n' >"$work/src/DOCS/LIST.TXT"
(cd "$work/src" && zip -qr ../DATA.ZIP . && arj a -r ../NOTES.ARJ >/dev/null)
rm -rf "$work/src"
cd "$work"

# Prints the command as it would be typed, quoting the words that the shell would change, and runs it.
show() {
  local shown="" word
  for word in "$@"; do
    case $word in
      *[\\*?\ ]*) shown+=" '$word'" ;;
      *) shown+=" $word" ;;
    esac
  done
  if [ -t 1 ]; then
    printf '\n\033[1m$%s\033[0m\n' "$shown"
  else
    printf '\n$%s\n' "$shown"
  fi
  "$@"
}

# The help screen clears the screen first.
show duv2
echo
echo "== DUV2 in $work (drive C:\\WORK)"
echo "   COMSPEC=$COMSPEC"
echo "   DUV2_DRIVES=$DUV2_DRIVES"
show ls -l
show duv2 DATA.ZIP 'C:\WORK\OUT'
show find OUT -type f
show duv2 DATA.ZIP -T
show duv2 NOTES.ARJ -L
show duv2 '*.ARJ' ZIP -R
show ls -l
show duv2 NOTES.ZIP -L
show duv2 DATA.ZIP ARJ -R
show duv2 DATA.ARJ -T
show ls -l
echo
echo "== Done: the demo's directory $demo is removed; the build stays in build/demo."
