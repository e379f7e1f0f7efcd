#!/usr/bin/env bash
# Listing one small ZIP archive: `duv2 A.ZIP -L` (which runs unzip -v through duv2cmd) against
# unzip -v itself and against the front ends als (atool) and patool.
source "$(dirname "$0")/common.sh"
need hyperfine zip unzip als patool

mkdir -p "$scratch/src"
for i in 1 2 3 4 5; do seq 1 $((i * 100)) >"$scratch/src/FILE$i.TXT"; done
(cd "$scratch/src" && zip -q -r "$work/A.ZIP" .)
cd "$work"
measure "$scratch/list.json" --warmup 20 --min-runs 200 -N \
  "$duv2 A.ZIP -L" "unzip -v A.ZIP" "als A.ZIP" "patool list A.ZIP"

echo
echo "Listing A.ZIP (means: duv2 $(mean_ms "$scratch/list.json" 0) ms," \
  "unzip $(mean_ms "$scratch/list.json" 1) ms, als $(mean_ms "$scratch/list.json" 2) ms," \
  "patool $(mean_ms "$scratch/list.json" 3) ms)"
figure "duv2 -L / unzip -v" "$(ratio "$scratch/list.json" 0 1)" "<=" 1.4
figure "duv2 -L / als" "$(ratio "$scratch/list.json" 0 2)" "<=" 0.1
figure "duv2 -L / patool list" "$(ratio "$scratch/list.json" 0 3)" "<=" 0.1
