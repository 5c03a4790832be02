#!/usr/bin/env bash
# Runs the GPX reader fuzz target for a few seconds from the test fixtures.
# Usage: run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
seeds="$here/../tests/data"
corpus="$build/fuzz-corpus/gpx"
mkdir -p "$corpus"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
log="$build/fuzz-gpx.log"
echo "fuzzing the GPX reader for ${seconds}s"
if ! "$build/fuzz/fuzz_gpx_reader" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 \
    -max_len=1048576 -artifact_prefix="$build/fuzz-gpx-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the GPX fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
