#!/usr/bin/env bash
# Runs the SRTM/ALOS GeoTIFF fuzz target for a few seconds from two small tiles.
# Usage: run_dem_tif_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
corpus="$build/fuzz-corpus/dem_tif"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_dem_tif "the SRTM and ALOS GeoTIFF readers" "$seconds" "$corpus" "$here/../tests/data/dem_tif"
