#!/usr/bin/env bash
# Installs what the build needs (Debian, as root) and builds everything into the folder given
# (default: build). ZELAC_SANITIZE=ON gives the AddressSanitizer + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build}"

packages=(cmake g++ make pkg-config binutils libgtest-dev libbenchmark-dev libfftw3-dev libmpfr-dev
          libgmp-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DZELAC_SANITIZE="${ZELAC_SANITIZE:-OFF}"
cmake --build "$out" -j"$(nproc)"
