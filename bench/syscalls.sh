#!/usr/bin/env bash
# The system calls the program itself makes for one simple conversion (`duv2 DATA.ZIP TAR -R` of a
# ZIP archive of three files, verified), outside the archivers: strace follows every process, and
# a process's calls count until it runs another program (an archiver), so that what the archivers
# do is left out while the program's copies that start them count. Prints the stat-family calls
# (stat, lstat, fstat, newfstatat, statx, access, faccessat) and the directory reads (getdents64),
# each as a count per archive, averaged over N (default 10) archives converted in one wildcard run.
# With DUV2_TRACE set, strace's output is kept in that file, to see where the calls come from
# (with -k added to its command line below, with each call's stack).
source "$(dirname "$0")/common.sh"
need strace zip unzip tar
count=${1:-10}

mkdir -p "$scratch/tree/sub"
echo one >"$scratch/tree/a.txt"
echo two >"$scratch/tree/sub/b.txt"
echo three >"$scratch/tree/sub/c.txt"
for n in $(seq 1 "$count"); do
  (cd "$scratch/tree" && zip -qr "$work/A$n.ZIP" .)
done
# A control file of the Linux kind, ZIP and TAR with the templates the package installs.
grep -v '^TMPDIR' "$source_dir/examples/linux/DUV2.CTL" | sed '1i TMPDIR "C:\\SWP"' \
  >"$scratch/c/TOOLS/DUV2.CTL"

trace=${DUV2_TRACE:-$scratch/trace}
(cd "$work" && setsid -w strace -f -qq -o "$trace" "$duv2" '*.ZIP' TAR -R </dev/null >/dev/null)
left=$(find "$work" -name '*.ZIP' | wc -l)
if [ "$left" -ne 0 ]; then
  echo "$left of $count archives were not converted" >&2
  exit 1
fi

python3 - "$trace" "$count" <<'PY'
import re, sys
trace, count = sys.argv[1], int(sys.argv[2])
stat_calls = {"stat", "lstat", "fstat", "newfstatat", "statx", "access", "faccessat", "faccessat2"}
ran_other = set()
# An execve that another process's line interrupts ends on a line of its own, "<... execve
# resumed>": only then is it known to have run the program it names.
starting = {}
stats = reads = 0
for line in open(trace, errors="replace"):
    resumed = re.match(r"(\d+)\s+<\.\.\. execve resumed>.*= 0", line)
    if resumed:
        if "/duv2" not in starting.pop(resumed.group(1), "/duv2"):
            ran_other.add(resumed.group(1))
        continue
    found = re.match(r"(\d+)\s+(\w+)\(", line)
    if not found:
        continue
    pid, call = found.groups()
    if pid in ran_other:
        continue
    if call == "execve":
        program = line.split(",")[0]
        if "<unfinished ...>" in line:
            starting[pid] = program
        elif "= 0" in line and "/duv2" not in program:
            ran_other.add(pid)
        continue
    if call in stat_calls:
        stats += 1
    elif call == "getdents64":
        reads += 1
print("One simple conversion (ZIP to TAR, verified), the program's own calls per archive:")
print("  stat-family calls: %.1f (goal at most 60)" % (stats / count))
print("  directory reads:   %.1f (goal at most 10)" % (reads / count))
PY
