#!/usr/bin/env bash
# Runs the contour GML fuzz target for a few seconds from the seed files.
# Usage: run_contour_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
corpus="$build/fuzz-corpus/contour_gml"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_contour_gml "the contour GML readers" "$seconds" "$corpus" "$here/../tests/data/contour" -max_len=1048576
