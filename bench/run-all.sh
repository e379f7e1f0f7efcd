#!/usr/bin/env bash
# Runs the nine benchmarks one after another; each prints its figures as ratios.
set -euo pipefail
cd "$(dirname "$0")"
for bench in list rearchive scaling remove_tree verify jobs zst_to_xz verified_jobs big; do
  echo "== $bench"
  bash "$bench.sh"
done
