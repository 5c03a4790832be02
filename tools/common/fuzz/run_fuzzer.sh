#!/usr/bin/env bash
# Runs the zip extraction's fuzz target for a few seconds from seed archives
# made by python3's zipfile. Usage: run_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/zip"
corpus="$build/fuzz-corpus/zip"
[ -d "$seeds" ] || python3 "$here/make_zip_seeds.py" "$seeds"
mkdir -p "$corpus"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
echo "fuzzing the zip extraction for ${seconds}s"
log="$build/fuzz-zip.log"
if ! "$build/fuzz/fuzz_zip_extract" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-zip-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the zip fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
