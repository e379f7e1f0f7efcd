#!/usr/bin/env bash
# Rearchiving 50 (or N) release-like tarballs from .tar.zst to .tar.xz on every core with the Linux
# control file: `duv2 '*.tar.zst' TAR.XZ -R` with DUV2_JOBS=auto against `xargs -P $(nproc)`
# running, per tarball, the same tar commands the control file gives (test, extract, pack), then
# touch -r and rm (no verification: the floor). The two take turns, round by round
# (DUV2_BENCH_ROUNDS, default 6), as in jobs.sh.
source "$(dirname "$0")/common.sh"
need tar zstd xz
count=${1:-50}
cores=$(nproc)

# The Linux control file, with its temporary directory on the scratch drive; no control file of
# the user's own may stand in for it.
export XDG_CONFIG_HOME="$scratch/no-config"
sed 's/^TMPDIR ".*"/TMPDIR "C:\\DUV2SWP"/' "$source_dir/examples/linux/DUV2.CTL" >"$scratch/c/TOOLS/DUV2.CTL"
grep -q '^TMPDIR "C:\\DUV2SWP"' "$scratch/c/TOOLS/DUV2.CTL"

# A source tree as a release holds one: some 300 files in a few directories, text cut from this
# program's own sources (it compresses as source and documentation do) and random binary data
# (as images and compiled parts are), from a few bytes to about 16 kB, some 2 MB in all.
cat "$source_dir"/src/*/*.cpp "$source_dir"/src/*/*/*.cpp "$source_dir"/docs/*.md >"$scratch/corpus"
corpus_size=$(stat -c %s "$scratch/corpus")
tree="$scratch/tree/pkg"
mkdir -p "$tree"/{src,include,doc,tests,data}
dirs=(src include doc tests)
for i in $(seq 1 240); do
  size=$((i * 97 % 12000 + 40))
  head -c $((i * 7919 % (corpus_size - size) + size)) "$scratch/corpus" | tail -c "$size" \
    >"$tree/${dirs[i % 4]}/file$i.txt"
done
for i in $(seq 1 60); do
  head -c $((i * 631 % 16000 + 16)) /dev/urandom >"$tree/data/blob$i.bin"
done
# Each release differs from the last: its version, a changed file and a file more.
mkdir -p "$scratch/originals"
for i in $(seq 1 "$count"); do
  printf '1.%d.0\n' "$i" >"$tree/VERSION"
  head -c 3000 /dev/urandom >"$tree/data/blob$((i % 60 + 1)).bin"
  seq 1 $((i * 50)) >"$tree/tests/release$i.txt"
  (cd "$scratch/tree" && tar -cf - pkg | zstd -q -o "$scratch/originals/pkg-1.$i.0.tar.zst")
done

# One tarball in its own temporary directory, as each job of the batch has one; the commands of
# the control file's TAR.ZST test and extract and TAR.XZ add templates.
cat >"$scratch/one.sh" <<'ONE'
set -e
archive=$1
name=${archive%.tar.zst}
tmp=$2/swp.$$
mkdir -p "$tmp"
cd "$tmp"
tar --zstd -tf "$3/$archive" >/dev/null
tar --zstd --skip-old-files -pxf "$3/$archive"
tar -I "xz -T0" -cf "$3/$name.TAR.XZ" .
touch -r "$3/$archive" "$3/$name.TAR.XZ"
cd "$3"
rm -rf "$tmp"
rm "$3/$archive"
ONE
restore="rm -rf $work/*; cp -p $scratch/originals/* $work/"
cd "$work"

# A figure is worth something only if the run converts every tarball.
bash -c "$restore"
if ! DUV2_JOBS=auto setsid -w "$duv2" '*.tar.zst' TAR.XZ -R </dev/null >/dev/null 2>"$scratch/check.err" ||
  [ "$(ls "$work" | grep -c '\.TAR\.XZ$')" != "$count" ] || ls "$work" | grep -q '\.tar\.zst$'; then
  cat "$scratch/check.err" >&2
  echo "duv2 did not convert all $count tarballs" >&2
  exit 1
fi

measure_alternating "$scratch/zst_to_xz.json" "${DUV2_BENCH_ROUNDS:-6}" "$restore" \
  "DUV2_JOBS=auto $duv2 '*.tar.zst' TAR.XZ -R" \
  "cd $work && ls *.tar.zst | xargs -P $cores -I{} bash $scratch/one.sh {} $scratch/c $work"

echo
echo "Rearchiving $count tarballs of some $(find "$tree" -type f | wc -l) files from TAR.ZST to TAR.XZ" \
  "on $cores cores (means: auto $(mean_ms "$scratch/zst_to_xz.json" 0) ms," \
  "xargs -P $cores $(mean_ms "$scratch/zst_to_xz.json" 1) ms)"
figure "DUV2_JOBS=auto / xargs -P" "$(ratio "$scratch/zst_to_xz.json" 0 1)" "<=" 1.3
