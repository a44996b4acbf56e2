#!/usr/bin/env bash
# Installs the Debian packages the project needs; quiet when all are present.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libgtest-dev
  libfltk1.3-dev
  p7zip-full zip unzip
  dpkg-dev                # make package: dpkg-shlibdeps finds the package's dependencies
  python3
  strace                  # the installer's test of the order of its system calls (files synced before the queue)
  libssl-dev libbz2-dev liblzma-dev libzstd-dev   # AES (libcrypto), BZip2, LZMA and XZ, Zstandard entries
  libsodium-dev           # signed packages: Ed25519, BLAKE2b, scrypt as minisign has them
  minisign                # the tests hold our signatures and keys against it
  xz-utils zstd   # the tests build XZ and Zstandard entries with them
  xvfb xauth fonts-dejavu-core
  fonts-dejavu-extra      # DejaVu Sans Condensed stands in for the forms' Tahoma
  clang libclang-rt-dev   # fuzz targets (libFuzzer and the sanitizer run-times)
  zlib1g-dev              # inflate_fuzz holds our inflate against zlib's
  ansible-core ansible-lint   # tests/deploy runs and lints the playbooks of deploy/ansible
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
