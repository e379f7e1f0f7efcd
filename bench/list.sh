#!/usr/bin/env bash
# Listing one small ZIP archive with the Linux control file, as installed: `duv2 A.ZIP -L` (which
# runs unzip -v through the built-in duv2cmd) against unzip -v itself, against the least a front
# end costs that starts unzip -v and waits for it (start_floor, a static program that only
# posix_spawns it, and sh -c), and against the front ends als (atool) and patool. duv2, unzip,
# start_floor and sh take turns: DUV2_BENCH_ROUNDS (default 6) runs of hyperfine, the order
# reversed every other one, their times put together.
source "$(dirname "$0")/common.sh"
need hyperfine zip unzip als patool

export XDG_CONFIG_HOME="$scratch/no-config"
sed 's/^TMPDIR ".*"/TMPDIR "C:\\DUV2SWP"/' "$source_dir/examples/linux/DUV2.CTL" >"$scratch/c/TOOLS/DUV2.CTL"
mkdir -p "$scratch/src"
for i in 1 2 3 4 5; do seq 1 $((i * 100)) >"$scratch/src/FILE$i.TXT"; done
(cd "$scratch/src" && zip -q -r "$work/A.ZIP" .)
cmake --build "$build_dir" --target start_floor >/dev/null
cp "$build_dir/bench/start_floor" "$scratch/start_floor"
cd "$work"
unzip_path=$(command -v unzip)
commands=("$duv2 A.ZIP -L" "unzip -v A.ZIP" "$scratch/start_floor $unzip_path -v A.ZIP"
  "sh -c 'unzip -v A.ZIP || exit 1'")
rounds=${DUV2_BENCH_ROUNDS:-6}
for round in $(seq 1 "$rounds"); do
  order=("${commands[@]}")
  if [ $((round % 2)) -eq 0 ]; then
    order=()
    for ((i = ${#commands[@]} - 1; i >= 0; i--)); do order+=("${commands[i]}"); done
  fi
  measure "$scratch/list-$round.json" --warmup 20 --runs 150 -N "${order[@]}" >/dev/null
done
python3 - "$scratch/list.json" "$rounds" "$scratch" "${commands[@]}" <<'PY'
import json, statistics, sys
out, rounds, scratch, commands = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
times = {command: [] for command in commands}
for round_number in range(1, rounds + 1):
    for result in json.load(open("%s/list-%d.json" % (scratch, round_number)))["results"]:
        times[result["command"]].extend(result["times"])
json.dump({"results": [{"command": c, "mean": statistics.mean(times[c]),
                        "median": statistics.median(times[c])} for c in commands]}, open(out, "w"))
PY
measure "$scratch/peers.json" --warmup 3 --min-runs 20 -N "$duv2 A.ZIP -L" "als A.ZIP" \
  "patool list A.ZIP" >/dev/null

echo
echo "Listing A.ZIP (means: duv2 $(mean_ms "$scratch/list.json" 0) ms," \
  "unzip $(mean_ms "$scratch/list.json" 1) ms, start_floor unzip $(mean_ms "$scratch/list.json" 2) ms," \
  "sh -c unzip $(mean_ms "$scratch/list.json" 3) ms, als $(mean_ms "$scratch/peers.json" 1) ms," \
  "patool $(mean_ms "$scratch/peers.json" 2) ms)"
figure "duv2 -L / unzip -v" "$(ratio "$scratch/list.json" 0 1)" "<=" 1.3
figure "start_floor unzip -v / unzip -v (the floor)" "$(ratio "$scratch/list.json" 2 1)" "<=" 1.3
figure "sh -c unzip -v / unzip -v" "$(ratio "$scratch/list.json" 3 1)" "<=" 1.3
figure "duv2 -L / start_floor unzip -v" "$(ratio "$scratch/list.json" 0 2)" "<=" 1.1
figure "duv2 -L / als" "$(ratio "$scratch/peers.json" 0 1)" "<=" 0.1
figure "duv2 -L / patool list" "$(ratio "$scratch/peers.json" 0 2)" "<=" 0.1
