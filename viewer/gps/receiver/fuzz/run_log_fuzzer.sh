#!/usr/bin/env bash
# Runs the receiver log fuzz target for a few seconds from a few seed logs.
# Usage: run_log_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/gps-log"
corpus="$build/fuzz-corpus/gps-log"
mkdir -p "$seeds" "$corpus"
printf '5,139.700000,35.600000,25.50,2024-01-05T00:30:00Z\n10, 9.500000,-35.600000,0.00,\n' >"$seeds/log.txt"
printf '15,,-9.5,,,35.6,1e3,,2024-02-29T23:59:59Z\r\n20,1,2\n' >"$seeds/commas.txt"
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_gps_log "the receiver log reader" "$seconds" "$corpus" "$seeds"
