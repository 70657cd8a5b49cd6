#!/usr/bin/env bash
# Installs what the build needs (Debian, as root) and builds everything into the folder given
# (default: build). ZELAC_SANITIZE=ON gives the AddressSanitizer + UBSan build, ZELAC_FUZZ=ON the
# libFuzzer targets built with clang.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build}"

# The codec tests make real streams at test time (sox signals, lame and ffmpeg encoders) and decode
# them for reference with libmpg123 and libfaad; the benchmarks also run FFmpeg's decoders in
# process (libavcodec); the fuzz targets need clang with its runtimes.
packages=(cmake g++ make pkg-config binutils libgtest-dev libbenchmark-dev libfftw3-dev libmpfr-dev
          libgmp-dev sox lame ffmpeg libmpg123-dev libfaad-dev libavcodec-dev libavutil-dev clang
          libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ "${ZELAC_FUZZ:-OFF}" == ON ]]; then
  cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DZELAC_FUZZ=ON -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++
else
  cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DZELAC_SANITIZE="${ZELAC_SANITIZE:-OFF}"
fi
cmake --build "$out" -j"$(nproc)"
