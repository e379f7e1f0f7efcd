#!/usr/bin/env bash
# The README's two commands on a fresh Debian machine, proven in minimal roots that hold only what
# Debian's "apt" variant has (no compiler, no archivers, no python) and what packages.txt names:
#   1. a root made with mmdebstrap from this machine's own package sources, the committed tree
#      (HEAD) copied in, and there "bash demo/run.sh", then "bash tests/run-all.sh" (only the
#      build of the tests with --build-only);
#   2. a second such root in which the package built in the first is installed with
#      "apt-get install ./duv2.deb" (its Depends and Recommends, nothing else), and an ordinary
#      user with a fresh home and nothing set converts a sample through every type that the
#      Recommends serve.
# A missing install step fails the run with the message of the step that missed it. Needs root.
# Downloaded packages are kept in DUV2_FRESH_CACHE (default /var/cache/duv2-fresh-machine) for
# the next run; the roots are removed at the end.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tests="run-all"
case ${1:-} in
  "") ;;
  --build-only) tests="build-only" ;;
  *)
    echo "usage: $0 [--build-only]" >&2
    exit 2
    ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: making a root and entering it needs root" >&2
  exit 1
fi
bash "$source_dir/tests/install-packages.sh" fresh-machine

cache=${DUV2_FRESH_CACHE:-/var/cache/duv2-fresh-machine}
mkdir -p "$cache/archives"
# One run at a time uses the cache.
exec {cache_lock}>"$cache/lock"
flock "$cache_lock"

work=$(mktemp -d /var/tmp/duv2-fresh.XXXXXX)
cleanup() {
  # The roots' mounts live in mount namespaces of their own and end with them; a mount seen here
  # (/dev bound in) would be deleted through, so nothing is removed then.
  if grep -q " $work/" /proc/self/mountinfo; then
    echo "$0: $work is still mounted on; it is left as it is" >&2
    return
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The suite and the package sources are this machine's own.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
  [ -s "$file" ] && sources+=("$file")
done

# Makes a minimal root in $1 with the packages given after it, taking the packages from the
# cache and putting those it downloaded there.
make_root() {
  local root=$1
  shift
  local include=()
  [ "$#" -eq 0 ] || include=("--include=$(IFS=,; echo "$*")")
  mmdebstrap --quiet --variant=apt "${include[@]}" --skip=essential/unlink \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
    --setup-hook="sync-in $cache/archives /var/cache/apt/archives" \
    --customize-hook="sync-out /var/cache/apt/archives $cache/archives" \
    "$suite" "$root" "${sources[@]}"
}

# Runs a shell command as root in the root $1, with /proc, /sys and /dev (a terminal's /dev/pts
# too) mounted and the package cache bound to apt's, in a mount namespace that ends with it.
# The environment is a fresh login's.
in_root() {
  local root=$1 command=$2
  unshare --mount --fork -- bash -euc '
    root=$1
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --bind "$2" "$root/var/cache/apt/archives"
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" CI="${CI:-}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -euc "$3"' in_root "$root" "$cache/archives" "$command"
}

seconds() {
  local start=$1
  echo $(($(date +%s) - start))
}

echo "== fresh machine: a minimal $suite root for the sources"
build_root="$work/build-root"
start=$(date +%s)
make_root "$build_root"
echo "made in $(seconds "$start") s"
# The checkout as a clone has it, and the shared sample archives beside it as CI has them.
mkdir -p "$build_root/work/duv2"
git -C "$source_dir" archive --format=tar HEAD | tar -x -C "$build_root/work/duv2"
if [ -d "$source_dir/../shared/fixtures" ]; then
  mkdir -p "$build_root/work/shared"
  cp -a "$source_dir/../shared/fixtures" "$build_root/work/shared/"
fi

echo "== fresh machine: bash demo/run.sh"
start=$(date +%s)
in_root "$build_root" "cd /work/duv2 && bash demo/run.sh </dev/null"
echo "== fresh machine: the demo took $(seconds "$start") s"

start=$(date +%s)
if [ "$tests" = "run-all" ]; then
  echo "== fresh machine: bash tests/run-all.sh"
  in_root "$build_root" "cd /work/duv2 && bash tests/run-all.sh </dev/null"
else
  echo "== fresh machine: the build of the tests"
  in_root "$build_root" "cd /work/duv2 && bash tests/install-packages.sh test &&
    cmake --preset default >/dev/null && cmake --build --preset default -j \$(nproc) >/dev/null"
fi
echo "== fresh machine: the tests took $(seconds "$start") s"

# The package from the demo's build (a plain build, as a user makes one, with what cpack needs),
# and the samples that the user converts, made here where zip is.
in_root "$build_root" "cd /work/duv2 && bash tests/install-packages.sh package
  cpack -G DEB --config build/demo/CPackConfig.cmake >/dev/null
  mkdir -p /work/samples/tree/docs && cd /work/samples/tree
  printf 'DUV2 converts archives.\n' >README.TXT
  seq 1 2000 >docs/numbers.txt
  zip -qr ../DATA.ZIP . && cd .. && cp tree/docs/numbers.txt NUMBERS.TXT && gzip NUMBERS.TXT"

echo "== fresh machine: apt-get install ./duv2.deb in another minimal root"
package_root="$work/package-root"
start=$(date +%s)
make_root "$package_root" passwd
cp "$build_root/work/duv2/build/demo/duv2.deb" "$package_root/root/"
cp -a "$build_root/work/samples" "$package_root/root/"
rm -rf "$build_root"
in_root "$package_root" "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq /root/duv2.deb >/dev/null && dpkg-query -W -f='\${Depends} \${Recommends}\n' duv2"
echo "installed in $(seconds "$start") s"

# An ordinary user, a fresh home, nothing set: one archive through every type whose archivers
# the Recommends bring, each conversion verified by the program and the last one's content
# compared with the sample tree; and one compressed file through the single-file types. TLZ is
# left out: a second word whose second letter is L asks for the list.
in_root "$package_root" "useradd --create-home --shell /bin/bash fresh
  cp -a /root/samples/DATA.ZIP /root/samples/NUMBERS.TXT.gz /root/samples/tree /home/fresh/
  chown -R fresh: /home/fresh
  runuser -l fresh -c '
    set -eu
    duv2 DATA.ZIP -T >/dev/null
    from=ZIP
    for type in 7Z TAR TAR.GZ TGZ TAR.BZ2 TBZ2 TBZ TAR.XZ TXZ TAR.ZST TZST TAR.LZ4 TAR.LZMA \
        CPIO JAR ZIP; do
      duv2 DATA.\$from \$type -R >convert.log 2>&1 || { cat convert.log; exit 1; }
      [ ! -e DATA.\$from ] && [ -f DATA.\$type ] || { echo \"DATA.\$from to \$type\"; exit 1; }
      from=\$type
    done
    duv2 DATA.ZIP OUT >/dev/null
    diff -r tree OUT
    from=gz
    for type in BZ2 XZ ZST LZ4 GZ; do
      duv2 NUMBERS.TXT.\$from \$type -R >convert.log 2>&1 || { cat convert.log; exit 1; }
      from=\$type
    done
    duv2 NUMBERS.TXT.GZ SINGLE >/dev/null
    cmp tree/docs/numbers.txt SINGLE/NUMBERS.TXT
    echo \"converted as \$(id -un) with nothing set: ZIP through 16 types, GZ through 5\"
  '"
echo "== fresh machine: passed"
