#!/usr/bin/env bash
# Runs the class table fuzz target for a few seconds from a seed table.
# Usage: run_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
corpus="$build/fuzz-corpus/class_table"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_class_table "the class table readers" "$seconds" "$corpus" "$here/../tests/data"
