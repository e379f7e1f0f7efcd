#!/usr/bin/env bash
# Rearchiving 200 small ARJ archives to ZIP: `duv2 '*.ARJ' ZIP -R` against a shell loop that runs
# the same commands (arj t, arj x, zip, touch -r, rm) for each archive.
source "$(dirname "$0")/common.sh"
need hyperfine arj zip
count=${1:-200}

make_arj_archives "$scratch/originals" "$count"
cat >"$scratch/loop.sh" <<'LOOP'
set -e
cd "$1"
for archive in *.ARJ; do
  name=${archive%.ARJ}
  mkdir -p "$2"
  cd "$2"
  arj t "$1/$archive" >/dev/null
  arj x -v -c -y "$1/$archive" >/dev/null
  zip -r9o "$1/$name.ZIP" * >/dev/null
  touch -r "$1/$archive" "$1/$name.ZIP"
  cd "$1"
  rm -rf "$2"
  rm "$1/$archive"
done
LOOP
restore="rm -rf $work/*; cp -p $scratch/originals/* $work/"
cd "$work"
measure "$scratch/rearchive.json" --runs 5 --prepare "$restore" \
  "$duv2 '*.ARJ' ZIP -R" "bash $scratch/loop.sh $work $scratch/c/DUV2SWP"

echo
echo "Rearchiving $count ARJ archives to ZIP (means: duv2 $(mean_ms "$scratch/rearchive.json" 0) ms," \
  "shell loop $(mean_ms "$scratch/rearchive.json" 1) ms)"
figure "duv2 -R / shell loop" "$(ratio "$scratch/rearchive.json" 0 1)" "<=" 1.15
