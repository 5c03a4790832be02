#!/usr/bin/env bash
# Runs the table fuzz target for a few seconds from seed tables made by
# shapelib's own tools. Usage: run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/dbf"
corpus="$build/fuzz-corpus/dbf"
if [ ! -f "$seeds/t.dbf" ]; then
  mkdir -p "$seeds"
  (cd "$seeds" && dbfcreate t -s NAME 12 -n CODE 6 0 -n AREA 10 3 >/dev/null \
    && dbfadd t "abc" 12 1.5 >/dev/null && dbfadd t "" 0 -2.25 >/dev/null)
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_dbf_table "the table loader" "$seconds" "$corpus" "$seeds"
