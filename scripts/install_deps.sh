#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, skipping those already present.
# Usage: scripts/install_deps.sh [extra-package ...]
set -euo pipefail
# plink1.9 and python3 are live peers of the genoconv tests; python3-numpy and plink2 of the SNP
# kinship tests; python3-numpy also makes the imputation studies of the option-23 tests; python3-scipy
# is the independent maximiser that the variance-component and maternal-fetal fits are checked against.
packages=(cmake ninja-build g++ libgtest-dev libeigen3-dev plink1.9 python3 python3-numpy python3-scipy plink2 "$@")
# The sanitizer test build is compiled by clang (with its sanitizer runtimes) and linked by lld.
packages+=(clang libclang-rt-14-dev lld)
# eigensoft (smartpca) is a live peer of the ancestry-components test.
packages+=(eigensoft)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
