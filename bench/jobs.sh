#!/usr/bin/env bash
# Rearchiving 400 (or N) small ARJ archives to ZIP on every core: `duv2 '*.ARJ' ZIP -R` with
# DUV2_JOBS=auto against DUV2_JOBS=1, and against `xargs -P $(nproc)` running, per archive, a shell
# script with the same arj, zip, touch and rm commands (no verification: the floor). The three
# take turns, round by round (DUV2_BENCH_ROUNDS, default 8), because on a shared machine the time
# of a batch drifts by more than the differences measured.
source "$(dirname "$0")/common.sh"
need hyperfine arj zip
count=${1:-400}
cores=$(nproc)

make_arj_archives "$scratch/originals" "$count"
# One archive in its own temporary directory, as each job of the batch has one.
cat >"$scratch/one.sh" <<'ONE'
set -e
archive=$1
name=${archive%.ARJ}
tmp=$2/swp.$$
mkdir -p "$tmp"
cd "$tmp"
arj t "$3/$archive" >/dev/null
arj x -v -c -y "$3/$archive" >/dev/null
zip -r9o "$3/$name.ZIP" * >/dev/null
touch -r "$3/$archive" "$3/$name.ZIP"
cd "$3"
rm -rf "$tmp"
rm "$3/$archive"
ONE
restore="rm -rf $work/*; cp -p $scratch/originals/* $work/"
cd "$work"
measure_alternating "$scratch/jobs.json" "${DUV2_BENCH_ROUNDS:-8}" "$restore" \
  "DUV2_JOBS=auto $duv2 '*.ARJ' ZIP -R" \
  "DUV2_JOBS=1 $duv2 '*.ARJ' ZIP -R" \
  "cd $work && ls *.ARJ | xargs -P $cores -I{} bash $scratch/one.sh {} $scratch/c $work"

echo
echo "Rearchiving $count ARJ archives to ZIP on $cores cores (means: auto $(mean_ms "$scratch/jobs.json" 0) ms," \
  "one job $(mean_ms "$scratch/jobs.json" 1) ms, xargs -P $cores $(mean_ms "$scratch/jobs.json" 2) ms)"
figure "DUV2_JOBS=auto / DUV2_JOBS=1" "$(ratio "$scratch/jobs.json" 0 1)" "<=" 0.2
figure "DUV2_JOBS=auto / xargs -P" "$(ratio "$scratch/jobs.json" 0 2)" "<=" 1.3
