#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what DUV2 needs, builds it, installs it into a
# temporary directory, makes a few sample archives there and lets DUV2 extract, test, list and
# convert them with the control file it installs, on this console. Only the build (build/demo)
# stays; the temporary directory is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tests/install-packages.sh demo

echo "== Building"
cmake -S . -B build/demo -DDUV2_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" >/dev/null

demo=$(mktemp -d /tmp/duv2-demo.XXXXXX)
trap 'rm -rf "$demo"' EXIT
cmake --install build/demo --prefix "$demo/duv2" >/dev/null

# Nothing to set: without COMSPEC the program runs the duv2cmd installed with it, and without
# DUV2_DRIVES drive H: is the home directory, where the installed control file keeps its temporary
# directory (H:\.cache\duv2). The demo runs in a fresh home of its own, so that it leaves nothing
# in yours and no control file of yours is read.
export HOME="$demo/home"
unset COMSPEC DUV2_DRIVES XDG_CONFIG_HOME
export PATH="$demo/duv2/bin:$PATH"
work="$HOME/work"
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
echo "== DUV2 in $work (drive H:\\work), with nothing set"
show ls -l
show duv2 DATA.ZIP 'H:\work\OUT'
show find OUT -type f
show duv2 DATA.ZIP -T
show duv2 NOTES.ARJ -L
show duv2 '*.ARJ' ZIP -R
show ls -l
show duv2 NOTES.ZIP -L
show duv2 DATA.ZIP TAR.GZ -R
show duv2 DATA.TAR.GZ -L
show ls -l
echo
echo "== Done: the demo's directory $demo is removed; the build stays in build/demo."
