#!/usr/bin/env bash
# A verified batch against the same verified steps written by hand: `duv2 '*.ZIP' TAR.GZ -R` with
# the Linux control file on 60 (or N) small ZIP archives, with DUV2_JOBS=auto against
# `xargs -P $(nproc)` running, per archive, unzip -t, unzip into a temporary directory, tar -czf,
# tar -xzf into a check directory, diff -r, touch -r and rm (the floor), and with DUV2_JOBS=1
# against a shell loop of the same steps. The floor with the flushes the program makes besides
# (the new archive and its directory, `sync FILE DIR`, before the old archive goes) is measured
# too, without a goal: it shows what of the difference the flushes are. The five take turns, round
# by round (DUV2_BENCH_ROUNDS, default 10), as in jobs.sh.
source "$(dirname "$0")/common.sh"
need zip unzip tar gzip diff
count=${1:-60}
cores=$(nproc)

export XDG_CONFIG_HOME="$scratch/no-config"
sed 's/^TMPDIR ".*"/TMPDIR "C:\\DUV2SWP"/' "$source_dir/examples/linux/DUV2.CTL" >"$scratch/c/TOOLS/DUV2.CTL"
grep -q '^TMPDIR "C:\\DUV2SWP"' "$scratch/c/TOOLS/DUV2.CTL"

# Small archives of a few files in two directories, each one different.
mkdir -p "$scratch/originals" "$scratch/src/docs/deep"
for i in $(seq 1 "$count"); do
  head -c 3000 /dev/urandom | base64 >"$scratch/src/a.txt"
  seq 1 $((i * 40)) >"$scratch/src/docs/list.txt"
  printf 'archive %d\n' "$i" >"$scratch/src/docs/deep/note.txt"
  head -c $((i * 50)) /dev/urandom >"$scratch/src/docs/blob.bin"
  (cd "$scratch/src" && zip -qr "$scratch/originals/A$i.ZIP" .)
done

# One archive, verified, in its own temporary and check directories.
cat >"$scratch/one.sh" <<'ONE'
set -e
archive=$1
name=${archive%.ZIP}
tmp=$2/swp.$$
check=$2/chk.$$
mkdir -p "$tmp" "$check"
cd "$tmp"
unzip -t "$3/$archive" >/dev/null
unzip -n -K -^ "$3/$archive" >/dev/null
tar -czf "$3/$name.TAR.GZ" .
cd "$check"
tar -xzf "$3/$name.TAR.GZ"
diff -r "$tmp" "$check" >/dev/null
touch -r "$3/$archive" "$3/$name.TAR.GZ"
cd "$3"
rm -rf "$tmp" "$check"
rm "$3/$archive"
ONE
# The same with the new archive and its directory flushed before the old archive goes.
sed 's|^rm "$3/$archive"$|sync "$3/$name.TAR.GZ" "$3"\nrm "$3/$archive"|' "$scratch/one.sh" >"$scratch/flushed.sh"
grep -q '^sync ' "$scratch/flushed.sh"
cat >"$scratch/loop.sh" <<'LOOP'
set -e
cd "$2"
for archive in *.ZIP; do bash "$3" "$archive" "$1" "$2"; done
LOOP
restore="rm -rf $work/*; cp -p $scratch/originals/* $work/"

# Every command must convert every archive.
for command in "DUV2_JOBS=auto $duv2 '*.ZIP' TAR.GZ -R" "bash $scratch/loop.sh $scratch/c $work $scratch/one.sh" \
  "ls *.ZIP | xargs -P $cores -I{} bash $scratch/flushed.sh {} $scratch/c $work"; do
  bash -c "$restore"
  (cd "$work" && setsid -w bash -c "$command" </dev/null >/dev/null 2>&1)
  converted=$(find "$work" -name '*.TAR.GZ' | wc -l)
  if [ "$converted" -ne "$count" ] || [ -n "$(find "$work" -name '*.ZIP')" ]; then
    echo "$command: $converted of $count archives converted" >&2
    exit 1
  fi
done

cd "$work"
measure_alternating "$scratch/verified.json" "${DUV2_BENCH_ROUNDS:-10}" "$restore" \
  "cd $work && DUV2_JOBS=auto $duv2 '*.ZIP' TAR.GZ -R" \
  "cd $work && ls *.ZIP | xargs -P $cores -I{} bash $scratch/one.sh {} $scratch/c $work" \
  "cd $work && DUV2_JOBS=1 $duv2 '*.ZIP' TAR.GZ -R" \
  "bash $scratch/loop.sh $scratch/c $work $scratch/one.sh" \
  "cd $work && ls *.ZIP | xargs -P $cores -I{} bash $scratch/flushed.sh {} $scratch/c $work"

echo
echo "Rearchiving $count ZIP archives to TAR.GZ, verified, on $cores cores (means: auto" \
  "$(mean_ms "$scratch/verified.json" 0) ms, xargs -P $cores $(mean_ms "$scratch/verified.json" 1) ms," \
  "one job $(mean_ms "$scratch/verified.json" 2) ms, shell loop $(mean_ms "$scratch/verified.json" 3) ms," \
  "xargs -P $cores with the flushes $(mean_ms "$scratch/verified.json" 4) ms)"
figure "DUV2_JOBS=auto / verified xargs -P" "$(ratio "$scratch/verified.json" 0 1)" "<=" 0.70
figure "DUV2_JOBS=1 / verified shell loop" "$(ratio "$scratch/verified.json" 2 3)" "<=" 0.75
printf '%-46s %7.3f   (no goal)\n' "DUV2_JOBS=auto / verified xargs -P, flushed" \
  "$(ratio "$scratch/verified.json" 0 4)"
