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

. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_csv_text "the CSV text reader" "$seconds" "$corpus" "$seeds"
