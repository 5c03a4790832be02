#!/usr/bin/env bash
# Runs the CSV text reader's fuzz target for a few seconds from a few seed
# files. Usage: run_csv_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/csv_text"
corpus="$build/fuzz-corpus/csv_text"
mkdir -p "$seeds" "$corpus"
# The first byte chooses the separator set.
printf '\x00id,name,lon,lat\r\n1,"Tokyo, ""A""",139.7,35.6\n2,,139,\n' >"$seeds/points.csv"
printf '\x01>1,\x93\x8c\x8b\x9e\n0,0\n"10\n",0\n\n>2\n' >"$seeds/groups.csv"
printf '\x04a;"b;c\n\xef\xbb\xbf"x' >"$seeds/quotes.csv"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
echo "fuzzing the CSV text reader for ${seconds}s"
log="$build/fuzz-csv_text.log"
if ! "$build/fuzz/fuzz_csv_text" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-csv_text-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the CSV text fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
