#!/usr/bin/env bash
# Runs the GML feature converters' fuzz target for a few seconds from the
# committed GML fixtures. Usage: run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/gml_feature"
corpus="$build/fuzz-corpus/gml_feature"
mkdir -p "$seeds" "$corpus"
# The first byte picks the converter: 2 areas, 5 roads, 11 contours, 23 points.
for pick in 2:AdmArea 5:RdEdg 8:RailCL 11:Cntr 13:ElevPt 0:GCP 23:SBAPt; do
  { printf "\\$(printf '%03o' "${pick%%:*}")"; cat "$here/../tests/data/gml/${pick#*:}.xml"; } \
    >"$seeds/${pick#*:}.xml"
done

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
echo "fuzzing the GML feature converters for ${seconds}s"
log="$build/fuzz-gml_feature.log"
if ! "$build/fuzz/fuzz_gml_feature" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-gml_feature-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the GML feature fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
