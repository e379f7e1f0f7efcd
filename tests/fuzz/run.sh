#!/usr/bin/env bash
# Runs one fuzz target (command_line_fuzz, control_file_fuzz, dos_path_fuzz, zip_layout_fuzz or
# prepare_command_fuzz) for SECONDS (default 60) with the fuzz preset's build, then prints its
# counts: runs, coverage, features, corpus and crashes. The target starts from its checked-in
# corpus in tests/fuzz/TARGET and keeps what it finds in build/fuzz/corpus/TARGET, so that a later
# run goes on from there; a crash leaves its input in build/fuzz/crashes/TARGET, to be fixed and
# added to tests/fuzz/TARGET. Ends with the target's status: 0 when nothing crashed.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 TARGET [SECONDS]" >&2
  exit 2
fi
target=$1
seconds=${2:-60}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
seeds=$source_dir/tests/fuzz/$target
if [ ! -d "$seeds" ]; then
  echo "no fuzz target $target (no corpus in $seeds)" >&2
  exit 2
fi
build_dir=$source_dir/build/fuzz
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  (cd "$source_dir" && cmake --preset fuzz >/dev/null)
fi
cmake --build "$build_dir" -j "$(nproc)" --target "$target" >/dev/null

corpus=$build_dir/corpus/$target
crashes=$build_dir/crashes/$target
mkdir -p "$corpus" "$crashes"
log=$build_dir/fuzz-$target.log
program=$(find "$build_dir/tests" -maxdepth 1 -type f -name "$target" -perm -u+x)
status=0
# The targets' own lines on the standard error (the command processor explains every failure) are
# left out; libFuzzer and the sanitizers still report on a copy of it.
"$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
  -close_fd_mask=2 "$corpus" "$seeds" >"$log" 2>&1 || status=$?

# libFuzzer's last status line reads "#RUNS DONE cov: C ft: F corp: N/SIZE ...".
python3 - "$target" "$log" "$corpus" "$crashes" "$status" <<'PY'
import os, re, sys
target, log, corpus, crashes, status = sys.argv[1:]
text = open(log, errors="replace").read()
lines = [line for line in text.splitlines() if re.match(r"#\d+\s", line)]
last = lines[-1] if lines else ""
def field(name):
    found = re.search(name + r":\s*(\S+)", last)
    return found.group(1) if found else "?"
done = re.search(r"Done (\d+) runs in (\d+) second", text)
runs, took = done.groups() if done else (re.match(r"#(\d+)", last or "#?").group(1), "?")
rate = re.search(r"stat::average_exec_per_sec:\s*(\d+)", text)
found = sorted(os.listdir(crashes))
print("%s: %s runs in %s s (%s exec/s), cov %s, ft %s, corpus %s, %d files kept, crashes %d"
      % (target, runs, took, rate.group(1) if rate else "?", field("cov"), field("ft"),
         field("corp"), len(os.listdir(corpus)), len(found)))
for name in found:
    print("  crash input: " + os.path.join(crashes, name))
if status != "0":
    print("the target stopped with status %s; its output is in %s" % (status, log))
PY
exit "$status"
