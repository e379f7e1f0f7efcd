#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need (or those named as arguments),
# when some are missing; with everything in place it changes nothing and needs no network. Uses
# sudo when not run as root.
set -euo pipefail
packages=("$@")
[ "${#packages[@]}" -gt 0 ] || packages=(
  build-essential cmake clang libclang-rt-14-dev libgtest-dev python3 tmux attr util-linux
  zip unzip arj p7zip-full lhasa unar tar gzip bzip2 xz-utils dpkg-dev file hyperfine strace
  clang-format clang-tidy bash-completion libbenchmark-dev
  zstd lz4 lzip cpio libarchive-tools cabextract rpm ncompress wimtools genisoimage gcab
  libarchive-dev nettle-dev libacl1-dev liblzma-dev libzstd-dev liblz4-dev libbz2-dev zlib1g-dev
  acl libpython3.11-testsuite lintian
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
