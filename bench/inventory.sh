#!/usr/bin/env bash
# What reading an archive's inventory costs beside the archiver's own test run and beside the runs
# of one conversion (test, extract, add, check extract): on one ZIP and one TAR.GZ of about 200 MB,
# and on 200 (or N) small ones of each, read one after another (in one process, as the program
# reads them, and one process each, as the archivers run).
source "$(dirname "$0")/common.sh"
need hyperfine zip unzip tar gzip base64
count=${1:-200}
cmake --build "$build_dir" -j "$(nproc)" --target inventory_check >/dev/null
check="$build_dir/bench/inventory_check"

# Compressible, but not trivially, as in verify.sh.
src="$scratch/big-src"
mkdir -p "$src" "$scratch/big" "$scratch/small"
head -c 125M /dev/urandom | base64 >"$src/B64.TXT"
seq 1 9000000 >"$src/SEQ.TXT"
head -c 50M /dev/urandom >"$src/RAND.BIN"
(cd "$src" && zip -qr "$scratch/big/BIG.ZIP" . && tar -czf "$scratch/big/BIG.TGZ" .)
rm -rf "$src"
mkdir -p "$src/sub"
for i in $(seq 1 "$count"); do
  head -c 3000 /dev/urandom | base64 >"$src/a.txt"
  seq 1 "$i" >"$src/sub/b.txt"
  (cd "$src" && zip -qr "$scratch/small/S$i.ZIP" . && tar -czf "$scratch/small/S$i.TGZ" .)
done

# One conversion's archiver runs, ZIP to TAR.GZ and back, without DUV2's own work around them.
convert() {
  local archive=$1 test=$2 extract=$3 add=$4 check_extract=$5
  rm -rf "$scratch/t" "$scratch/c1" "$scratch/new" && mkdir "$scratch/t" "$scratch/c1"
  $test "$archive" >/dev/null
  (cd "$scratch/t" && $extract "$archive" >/dev/null)
  (cd "$scratch/t" && $add "$scratch/new" . >/dev/null)
  (cd "$scratch/c1" && $check_extract "$scratch/new" >/dev/null)
}
export -f convert
export scratch check

hyperfine -N --warmup 1 --runs 5 --export-markdown "$scratch/big.md" \
  "$check $scratch/big/BIG.ZIP" "unzip -tq $scratch/big/BIG.ZIP" \
  "$check $scratch/big/BIG.TGZ" "tar -tzf $scratch/big/BIG.TGZ"
hyperfine --shell=bash --warmup 1 --runs 3 \
  "convert $scratch/big/BIG.ZIP 'unzip -tq' 'unzip -qn' 'tar -czf' 'tar -xzf'" \
  "convert $scratch/big/BIG.TGZ 'tar -tzf' 'tar -xzf' 'zip -qr9' 'unzip -qn'"
hyperfine --shell=bash --warmup 1 --runs 5 \
  "$check -n $scratch/small/*.ZIP" "$check -n $scratch/small/*.TGZ" \
  "for f in $scratch/small/*.ZIP; do $check \$f; done >/dev/null" \
  "for f in $scratch/small/*.ZIP; do unzip -tq \$f; done >/dev/null" \
  "for f in $scratch/small/*.TGZ; do $check \$f; done >/dev/null" \
  "for f in $scratch/small/*.TGZ; do tar -tzf \$f; done >/dev/null" \
  "for f in $scratch/small/*.ZIP; do convert \$f 'unzip -tq' 'unzip -qn' 'tar -czf' 'tar -xzf'; done"
