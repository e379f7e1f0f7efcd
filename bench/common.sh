# Shared set-up of the benchmarks: a built program, a scratch tree mapped as drive C:, duv2cmd as
# the command processor, and hyperfine runs whose means are printed as ratios. Sourced, not run.
set -euo pipefail
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$bench_dir")

need() {
  local missing=()
  for program in "$@"; do command -v "$program" >/dev/null || missing+=("$program"); done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "needs ${missing[*]} (Debian: apt-get install hyperfine atool patool zip unzip arj zstd xz-utils pbzip2 libbenchmark-dev)" >&2
    exit 2
  fi
}

# The release build of the bench preset (or the build in DUV2_BENCH_BUILD); configured when
# missing, built when stale.
build_dir=${DUV2_BENCH_BUILD:-$source_dir/build/bench}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  (cd "$source_dir" && cmake --preset bench >/dev/null)
fi
cmake --build "$build_dir" -j "$(nproc)" --target duv2 duv2cmd >/dev/null

# The scratch tree lies in DUV2_BENCH_TMP (default /tmp): the file system it is on, its journal
# in particular, weighs on the figures of the benchmarks that convert many small archives.
scratch=$(mktemp -d "${DUV2_BENCH_TMP:-/tmp}/duv2-bench.XXXXXX")
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/c/WORK" "$scratch/c/TOOLS"
cp "$build_dir/src/duv2" "$scratch/c/TOOLS/duv2"
cp "$build_dir/src/duv2cmd" "$scratch/c/TOOLS/duv2cmd"
duv2="$scratch/c/TOOLS/duv2"
work="$scratch/c/WORK"
export COMSPEC="$scratch/c/TOOLS/duv2cmd"
export DUV2_DRIVES="C=$scratch/c;Z=/"
export LC_ALL=C
# A plain Debian search path, so that the figures do not depend on what else a PATH holds (every
# directory before the archiver's is searched for it).
export PATH=/usr/local/bin:/usr/bin:/bin
# The program writes its default control file on its first start.
(cd "$work" && setsid -w "$duv2" </dev/null >/dev/null)

# Runs hyperfine without a controlling terminal (the program's console is then its standard
# output, which hyperfine discards, as for the other commands) and exports the means.
measure() {
  local json=$1
  shift
  setsid -w hyperfine --style basic --export-json "$json" "$@" </dev/null
}

# measure_alternating JSON ROUNDS PREPARE COMMAND...: like measure with --runs ROUNDS --prepare
# PREPARE, but the commands take turns, one run each per round, in reverse order every other
# round, so that a machine that gets slower or faster during the benchmark does not favour the
# command measured first. Writes the means and the single times as hyperfine's JSON does.
measure_alternating() {
  setsid -w python3 - "$@" </dev/null <<'PY'
import json, statistics, subprocess, sys, time
json_path, rounds, prepare, commands = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
times = {command: [] for command in commands}
for round_number in range(rounds):
    order = commands if round_number % 2 == 0 else commands[::-1]
    for command in order:
        subprocess.run(["bash", "-c", prepare], check=True)
        start = time.monotonic()
        subprocess.run(["bash", "-c", command], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        times[command].append(time.monotonic() - start)
results = []
for command in commands:
    runs = times[command]
    results.append({"command": command, "mean": statistics.mean(runs),
                    "median": statistics.median(runs), "times": runs})
    print("%-60s %8.1f ms mean, %8.1f ms median, %d runs: %s" % (
        command[:60], statistics.mean(runs) * 1000, statistics.median(runs) * 1000, len(runs),
        " ".join("%.0f" % (t * 1000) for t in runs)))
json.dump({"results": results}, open(json_path, "w"))
PY
}

# ratio JSON A B: mean of command A divided by mean of command B (0-based indexes).
ratio() {
  python3 - "$@" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
a, b = results[int(sys.argv[2])], results[int(sys.argv[3])]
print("%.3f" % (a["mean"] / b["mean"]))
PY
}

mean_ms() {
  python3 - "$@" <<'PY'
import json, sys
print("%.2f" % (json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["mean"] * 1000))
PY
}

# Prints one figure: name, value, goal, and whether the goal is met.
figure() {
  python3 - "$@" <<'PY'
import sys
name, value, op, goal = sys.argv[1], float(sys.argv[2]), sys.argv[3], float(sys.argv[4])
met = value <= goal if op == "<=" else value >= goal
print("%-46s %7.3f   goal %s %.3f   %s" % (name, value, op, goal, "met" if met else "MISSED"))
PY
}

# make_arj_archives DIR COUNT: COUNT small ARJ archives A0001.ARJ... of three files each.
make_arj_archives() {
  local dir=$1 count=$2
  mkdir -p "$dir" "$scratch/arj-src/SUB"
  printf 'first file\n' >"$scratch/arj-src/ONE.TXT"
  seq 1 200 >"$scratch/arj-src/TWO.TXT"
  printf 'below\n' >"$scratch/arj-src/SUB/THREE.TXT"
  (cd "$scratch/arj-src" && arj a -r "$scratch/template.arj" >/dev/null)
  for i in $(seq -f '%04g' 1 "$count"); do cp -p "$scratch/template.arj" "$dir/A$i.ARJ"; done
}
