#!/usr/bin/env bash
# What checking each new archive costs: rearchiving to ZIP with VERIFY "ON" against VERIFY "OFF" in
# the built-in control file, for 200 (or N) small ARJ archives (`duv2 '*.ARJ' ZIP -R`) and for one
# ARJ archive of about 200 MB that holds about 300 MB (`duv2 BIG.ARJ ZIP -R`).
source "$(dirname "$0")/common.sh"
need hyperfine arj zip unzip base64
count=${1:-200}

# One copy of the program per setting, each with its own control file beside it: the built-in one
# (written by the first start in common.sh) with one more line.
for setting in ON OFF; do
  mkdir -p "$scratch/c/$setting"
  cp "$duv2" "$scratch/c/$setting/duv2"
  cp "$scratch/c/TOOLS/DUV2.CTL" "$scratch/c/$setting/DUV2.CTL"
  printf 'VERIFY "%s"\r\n' "$setting" >>"$scratch/c/$setting/DUV2.CTL"
done

# Compressible, but not trivially: base64 of random bytes, counting lines and random bytes.
mkdir -p "$scratch/big-src" "$scratch/big"
head -c 125M /dev/urandom | base64 >"$scratch/big-src/B64.TXT"
seq 1 9000000 >"$scratch/big-src/SEQ.TXT"
head -c 50M /dev/urandom >"$scratch/big-src/RAND.BIN"
(cd "$scratch/big-src" && arj a -r "$scratch/big/BIG.ARJ" >/dev/null)
rm -rf "$scratch/big-src"
make_arj_archives "$scratch/originals" "$count"

# Each setting converts every archive once before it is timed: a passed-over archive would make
# the figures compare different work.
check() {
  local setting=$1 originals=$2 expected=$3
  rm -rf "${work:?}"/*
  cp -p "$originals"/* "$work"/
  (cd "$work" && setsid -w "$scratch/c/$setting/duv2" '*.ARJ' ZIP -R </dev/null >/dev/null)
  local zips arjs
  zips=$(find "$work" -name '*.ZIP' | wc -l)
  arjs=$(find "$work" -name '*.ARJ' | wc -l)
  if [ "$zips" -ne "$expected" ] || [ "$arjs" -ne 0 ]; then
    echo "VERIFY \"$setting\": $zips of $expected archives converted, $arjs ARJ archives left" >&2
    exit 1
  fi
}
for setting in ON OFF; do
  check "$setting" "$scratch/originals" "$count"
  check "$setting" "$scratch/big" 1
done

cd "$work"
measure "$scratch/batch.json" --runs 5 --prepare "rm -rf $work/*; cp -p $scratch/originals/* $work/" \
  "$scratch/c/ON/duv2 '*.ARJ' ZIP -R" "$scratch/c/OFF/duv2 '*.ARJ' ZIP -R"
measure "$scratch/big.json" --runs 3 --prepare "rm -rf $work/*; cp -p $scratch/big/BIG.ARJ $work/" \
  "$scratch/c/ON/duv2 BIG.ARJ ZIP -R" "$scratch/c/OFF/duv2 BIG.ARJ ZIP -R"

echo
echo "Rearchiving $count small ARJ archives to ZIP: verified $(mean_ms "$scratch/batch.json" 0) ms," \
  "unverified $(mean_ms "$scratch/batch.json" 1) ms, ratio $(ratio "$scratch/batch.json" 0 1)"
echo "Rearchiving one ARJ archive of $(du -m "$scratch/big/BIG.ARJ" | cut -f1) MB to ZIP:" \
  "verified $(mean_ms "$scratch/big.json" 0) ms, unverified $(mean_ms "$scratch/big.json" 1) ms," \
  "ratio $(ratio "$scratch/big.json" 0 1)"
