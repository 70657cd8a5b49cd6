#!/usr/bin/env bash
# A long fuzzing campaign: tools/fuzz.sh TARGET SECONDS [libFuzzer flags...]
# TARGET is a tests/fuzz/<TARGET>_fuzz.cpp name (vlc_decode, vq, ...). Runs with one worker per
# core (FUZZ_WORKERS overrides), starting from the committed seeds; new corpus entries are kept in
# build-fuzz/campaign/TARGET/corpus for the next campaign, findings go to .../artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 2)); then
  echo "usage: $0 TARGET SECONDS [libFuzzer flags...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
root=$(pwd)
out=$root/build-fuzz
[[ -f $out/CMakeCache.txt ]] || ZELAC_FUZZ=ON bash tools/setup-and-build.sh build-fuzz
cmake --build "$out" -j"$(nproc)" --target "fuzz_$target"

max_len=$(sed -n 's|^// fuzz-max-len: \([0-9]*\)$|\1|p' "tests/fuzz/${target}_fuzz.cpp")
work=$out/campaign/$target
mkdir -p "$work/corpus" "$work/artifacts" "tests/fuzz/corpus/$target"
cd "$work"
"$out/tests/fuzz/fuzz_$target" -fork="${FUZZ_WORKERS:-$(nproc)}" -max_total_time="$seconds" \
  -max_len="${max_len:-1024}" -timeout=20 -artifact_prefix="$work/artifacts/" "$@" \
  "$work/corpus" "$root/tests/fuzz/corpus/$target"
echo "corpus kept in $work/corpus; to fold it into the seeds (minimised):"
echo "  $out/tests/fuzz/fuzz_$target -merge=1 $root/tests/fuzz/corpus/$target $work/corpus"
