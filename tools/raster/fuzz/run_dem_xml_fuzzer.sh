#!/usr/bin/env bash
# Runs the DEM XML fuzz target for a few seconds from a small DEM file.
# Usage: run_dem_xml_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
corpus="$build/fuzz-corpus/dem_xml"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_dem_xml "the DEM XML reader" "$seconds" "$corpus" "$here/../tests/data/dem_xml" -max_len=1048576
