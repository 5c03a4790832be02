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
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" work_file_text_fuzz "the work file's reading" "$seconds" "$corpus" "$seeds" -max_len=1048576
