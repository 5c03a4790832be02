# Sourced by the fuzz run scripts: runs one libFuzzer target for a few
# seconds from its corpus and seed folders, with the sanitizers' options.
# Memory is capped at 1 GB: a reader that needs more on a small input is at
# fault. XML readers pass -max_len of 1 MB or more, room for deep nesting.
# On a finding it prints the end of the log, keeps the input beside it and
# fails.
#
# Leaks inside the system's font libraries are suppressed for every target
# (scripts/fuzz_system_leaks.supp); any other leak ends the run.
#
# run_fuzz_target BUILD_DIR EXECUTABLE LABEL SECONDS CORPUS SEEDS [libFuzzer options...]
fuzz_leak_suppressions="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fuzz_system_leaks.supp"
run_fuzz_target() {
  local build=$1 executable=$2 label=$3 seconds=$4 corpus=$5 seeds=$6
  shift 6
  mkdir -p "$corpus"
  local log="$build/fuzz-$executable.log"
  echo "fuzzing $label for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      LSAN_OPTIONS="suppressions=$fuzz_leak_suppressions" \
      "$build/fuzz/$executable" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 "$@" \
      -artifact_prefix="$build/fuzz-$executable-" "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "the fuzz target $executable failed; the input is kept beside $log" >&2
    return 1
  fi
  grep -E "^stat::number_of_executed_units" "$log" || true
}
