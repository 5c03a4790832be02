#!/usr/bin/env bash
# Runs the city list's fuzz target for a few seconds from a few seed files.
# Usage: run_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/city_list"
corpus="$build/fuzz-corpus/city_list"
mkdir -p "$seeds" "$corpus"
printf '1,\x96\x6b\x8a\x43\x93\xb9,\x8e\x44\x96\x79\x8e\x73,43.0642,141.3469,12,54\r\n2,a,b,1,2,3,4,5,6\n\n' >"$seeds/cities.csv"
printf '\x81\n,,,\r\r\n\xff\xfe,x' >"$seeds/damaged.csv"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
echo "fuzzing the city list reader for ${seconds}s"
log="$build/fuzz-city_list.log"
if ! "$build/fuzz/city_list_fuzz" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-city_list-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the city list fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
