#!/usr/bin/env bash
# Removing a temporary directory of 20,000 files (20 directories of 1,000): the clean-up at the
# start of a rearchive run that then finds nothing to convert, against rm -rf.
source "$(dirname "$0")/common.sh"
need hyperfine

template="$scratch/tree"
for d in $(seq -f 'DIR%02g' 1 20); do
  mkdir -p "$template/$d"
  (cd "$template/$d" && seq -f 'FILE%04g.TXT' 1 1000 | xargs touch)
done
temp="$scratch/c/DUV2SWP"
# A lock file beside it says that a run left the directory, which may therefore be cleared.
touch "$scratch/c/DUV2SWP.LCK" "$scratch/c/DUV2SWP.CHK.LCK"
cd "$work"
# The run then finds no archive and ends with status 1 ("no files"), which is not a failure here.
measure "$scratch/remove.json" --runs 10 --ignore-failure \
  --prepare "rm -rf $temp; cp -r $template $temp" "$duv2 NOTHING.ZIP ZIP -R" "rm -rf $temp"
[ ! -e "$temp" ] || { echo "the temporary directory was not removed" >&2; exit 1; }

echo
echo "Removing 20,000 files (means: duv2 $(mean_ms "$scratch/remove.json" 0) ms," \
  "rm -rf $(mean_ms "$scratch/remove.json" 1) ms)"
figure "duv2 clean-up / rm -rf" "$(ratio "$scratch/remove.json" 0 1)" "<=" 2
