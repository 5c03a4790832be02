#!/usr/bin/env bash
# Runs Tablewright's table loader fuzz target for a few seconds from seed
# tables made by shapelib's own tools. Usage: run_tablewright_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/tablewright"
corpus="$build/fuzz-corpus/tablewright"
if [ ! -f "$seeds/t.dbf" ]; then
  mkdir -p "$seeds"
  (cd "$seeds" && dbfcreate t -s NAME 12 -n BIG 12 0 -n AREA 10 3 >/dev/null \
    && dbfadd t "abc" 12345678901 1.5 >/dev/null && dbfadd t "" "" -2.25 >/dev/null)
fi
mkdir -p "$corpus"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
log="$build/fuzz-tablewright.log"
echo "fuzzing the Tablewright table loader for ${seconds}s"
if ! "$build/fuzz/fuzz_tablewright_table" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-tablewright-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the Tablewright fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
