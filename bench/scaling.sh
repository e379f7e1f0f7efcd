#!/usr/bin/env bash
# The time per archive when rearchiving 25 and 400 ARJ archives to ZIP in one run each.
source "$(dirname "$0")/common.sh"
need hyperfine arj zip

make_arj_archives "$scratch/small" 25
make_arj_archives "$scratch/large" 400
cd "$work"
measure "$scratch/scaling.json" --runs 3 \
  --prepare "rm -rf $work/*; cp -p $scratch/small/* $work/" "$duv2 '*.ARJ' ZIP -R" \
  --prepare "rm -rf $work/*; cp -p $scratch/large/* $work/" "$duv2 '*.ARJ' ZIP -R # 400"

per_archive() {
  python3 - "$scratch/scaling.json" <<'PY'
import json, sys
small, large = json.load(open(sys.argv[1]))["results"]
print("%.2f %.2f %.3f" % (small["mean"] / 25 * 1000, large["mean"] / 400 * 1000,
                          (large["mean"] / 400) / (small["mean"] / 25)))
PY
}
read -r small large ratio_value < <(per_archive)
echo
echo "Time per archive: $small ms with 25 archives, $large ms with 400"
figure "per archive at 400 / per archive at 25" "$ratio_value" "<=" 1.2
