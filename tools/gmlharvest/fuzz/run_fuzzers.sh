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
  # The same document on one line, so the reader's other layouts are reached.
  { printf "\\$(printf '%03o' "${pick%%:*}")"; tr '\n' ' ' <"$here/../tests/data/gml/${pick#*:}.xml"; } \
    >"$seeds/${pick#*:}-one-line.xml"
done

. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_gml_feature "the GML feature converters" "$seconds" "$corpus" "$seeds" -max_len=1048576
