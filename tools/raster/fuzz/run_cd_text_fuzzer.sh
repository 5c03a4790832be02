#!/usr/bin/env bash
# Runs the elevation CD text fuzz target for a few seconds from a CD file and an index.
# Usage: run_cd_text_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
corpus="$build/fuzz-corpus/cd_text"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_cd_text "the elevation CD readers" "$seconds" "$corpus" "$here/../tests/data/cd_text"
