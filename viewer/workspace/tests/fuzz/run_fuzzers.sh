#!/usr/bin/env bash
# Runs the work file's fuzz target for a few seconds from two seed maps: the
# round-trip fixture as UTF-8 and, without its declaration, as CP932.
# Usage: run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/work_file"
corpus="$build/fuzz-corpus/work_file"
if [ ! -f "$seeds/cp932.xml" ]; then
  mkdir -p "$seeds"
  cp "$here/../data/work_file/round_trip.xml" "$seeds/utf8.xml"
  sed 's/ encoding="UTF-8"//' "$seeds/utf8.xml" | iconv -f UTF-8 -t CP932 >"$seeds/cp932.xml"
fi
mkdir -p "$corpus"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
log="$build/fuzz-work-file.log"
echo "fuzzing the work file's reading for ${seconds}s"
if ! "$build/fuzz/work_file_text_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-work-file-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the work file fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
