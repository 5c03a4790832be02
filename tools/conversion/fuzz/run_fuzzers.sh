#!/usr/bin/env bash
# Runs the point text reader's fuzz target for a few seconds from a few seed
# files. Usage: run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/point_text"
corpus="$build/fuzz-corpus/point_text"
mkdir -p "$seeds" "$corpus"
# The first byte chooses mode, packed form and datum pair.
printf '\x08# \x83\x5c\x83\x74\r\n360613.58925,1400516.27815,\x96\xbc\x91\x4f\r\n3606,14\r\n' >"$seeds/packed.txt"
printf '\x06 -230000.236, -82919.3 ,name\r\n1,2,3,4,5,6,7,8,9,10,11\r\n' >"$seeds/plane.txt"
printf '\x10\xef\xbb\xbf36.1,140.08\r\n35.5,139.5,\xe5\x90\x8d\n' >"$seeds/bom.txt"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
echo "fuzzing the point text reader for ${seconds}s"
log="$build/fuzz-point_text.log"
if ! "$build/fuzz/fuzz_point_text" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-point_text-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the point text fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
