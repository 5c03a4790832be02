#!/usr/bin/env bash
# Runs Tintbox's file readers' fuzz target for a few seconds from small
# palette, mesh, reference-system and palette TIFF files.
# Usage: run_tintbox_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
corpus="$build/fuzz-corpus/tintbox"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_tintbox_files "the palette, land-use mesh and palette TIFF readers" "$seconds" "$corpus" \
  "$here/../tests/data/tintbox"
