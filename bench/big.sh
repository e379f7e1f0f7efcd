#!/usr/bin/env bash
# One big archive, verified, against a peer that checks nothing: `duv2 BIG.TAR.XZ ZIP -R` with the
# Linux control file (test, extract, pack, check the new archive, carry the time, delete the old
# one) against `patool repack` (extract, pack) of the same archive, for a tar.xz and a tar.gz of
# the trees of 20 Debian packages (some 6,000 files, about 160 MB unpacked, 30 MB as tar.xz),
# both to ZIP and the tar.gz to TAR.XZ. The two take turns, round by round (DUV2_BENCH_ROUNDS, default
# 3), as in jobs.sh. The packages come from DUV2_BENCH_DEBS, a directory of .deb files, or are
# fetched with apt-get download into the scratch tree.
source "$(dirname "$0")/common.sh"
if ! command -v patool >/dev/null; then
  echo "skipped: patool, the peer, is not installed (Debian: apt-get install patool)"
  exit 0
fi
need tar xz gzip zip unzip 7z dpkg-deb

export XDG_CONFIG_HOME="$scratch/no-config"
sed 's/^TMPDIR ".*"/TMPDIR "C:\\DUV2SWP"/' "$source_dir/examples/linux/DUV2.CTL" >"$scratch/c/TOOLS/DUV2.CTL"
grep -q '^TMPDIR "C:\\DUV2SWP"' "$scratch/c/TOOLS/DUV2.CTL"
# patool unpacks into a directory below TMPDIR: the same file system as the program's.
export TMPDIR="$scratch/patool-tmp"
mkdir -p "$TMPDIR"

packages=(python3.11-minimal libpython3.11-stdlib perl-modules-5.36 libstdc++-12-dev
  binutils-common manpages-dev tzdata libc6-dev locales groff-base libglib2.0-0 openssl coreutils
  bash dpkg tar grep sed zlib1g libzstd1)
debs=${DUV2_BENCH_DEBS:-$scratch/debs}
if [ -z "${DUV2_BENCH_DEBS:-}" ]; then
  mkdir -p "$debs"
  (cd "$debs" && apt-get download "${packages[@]}" >/dev/null)
fi
mkdir -p "$scratch/tree" "$scratch/originals"
for deb in "$debs"/*.deb; do
  name=$(basename "$deb" .deb)
  dpkg-deb -x "$deb" "$scratch/tree/${name%%_*}"
done
# Made as most archives out there are: by plain xz (one block, which only one thread unpacks)
# and gzip.
(cd "$scratch/tree" && tar -cf - . | xz >"$scratch/originals/BIG.TAR.XZ")
(cd "$scratch/tree" && tar -cf - . | gzip >"$scratch/originals/BIG.TAR.GZ")
files=$(find "$scratch/tree" -type f | wc -l)
unpacked=$(du -sm "$scratch/tree" | cut -f1)
rm -rf "$scratch/tree"

# patool 1.12 (Debian 12) writes no tar.zst, and repacks a tar.xz to tar.xz by copying it: those
# conversions have no peer here.
declare -A suffix=([ZIP]=zip [TAR.XZ]=tar.xz [TAR.GZ]=tar.gz)
results=()
for pair in "TAR.XZ ZIP" "TAR.GZ ZIP" "TAR.GZ TAR.XZ"; do
  read -r source_type target <<<"$pair"
  source_lower=${suffix[$source_type]}
  peer_out=$work/p/big.${suffix[$target]}
  # Each side converts its own copy.
  restore="rm -rf $work/* $TMPDIR/*; mkdir -p $work/p;
    cp -p $scratch/originals/BIG.$source_type $work/BIG.$source_type;
    cp -p $scratch/originals/BIG.$source_type $work/p/big.$source_lower"
  json="$scratch/big-$source_type-$target.json"
  measure_alternating "$json" "${DUV2_BENCH_ROUNDS:-3}" "$restore" \
    "cd $work && $duv2 BIG.$source_type $target -R" \
    "cd $work/p && patool --non-interactive repack big.$source_lower $peer_out"
  # Both must have done the work: a failed run would be a fast one.
  bash -c "$restore"
  (cd "$work" && setsid -w "$duv2" "BIG.$source_type" "$target" -R </dev/null >/dev/null)
  (cd "$work/p" && patool --non-interactive repack "big.$source_lower" "$peer_out" >/dev/null 2>&1)
  if [ ! -f "$work/BIG.$target" ] || [ -f "$work/BIG.$source_type" ] || [ ! -f "$peer_out" ]; then
    echo "BIG.$source_type to $target: a side did not convert" >&2
    exit 1
  fi
  results+=("$source_type $target $json")
done

echo
echo "One archive of $files files, $unpacked MB unpacked ($(du -m "$scratch/originals/BIG.TAR.XZ" | cut -f1) MB as tar.xz," \
  "$(du -m "$scratch/originals/BIG.TAR.GZ" | cut -f1) MB as tar.gz), on $(nproc) cores; means in ms:"
for result in "${results[@]}"; do
  read -r source_type target json <<<"$result"
  echo "  $source_type to $target: duv2 $(mean_ms "$json" 0), patool $(mean_ms "$json" 1)"
done
for result in "${results[@]}"; do
  read -r source_type target json <<<"$result"
  figure "$source_type to $target: duv2 / patool" "$(ratio "$json" 0 1)" "<=" 1.0
done
