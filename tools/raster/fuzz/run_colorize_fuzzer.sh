#!/usr/bin/env bash
# Runs the colouring fuzz target for a few seconds from small numeric GeoTIFFs.
# Usage: run_colorize_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
corpus="$build/fuzz-corpus/colorize"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_colorize "the numeric GeoTIFF colouring" "$seconds" "$corpus" "$here/../tests/data/colorize"
