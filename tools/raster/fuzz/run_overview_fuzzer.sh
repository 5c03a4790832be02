#!/usr/bin/env bash
# Runs Levelbuilder's overview fuzz target for a few seconds from TIFFs made
# by GDAL large enough for one overview level: tiled and striped, one and
# three bands. The first byte of a seed picks the mode and the resampling.
# Usage: run_overview_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/overview"
corpus="$build/fuzz-corpus/overview"
if [ ! -f "$seeds/striped" ]; then
  mkdir -p "$seeds"
  work=$(mktemp -d)
  gdal_create -q -of GTiff -outsize 512 256 -bands 3 -ot Byte -burn 20 -burn 90 -burn 200 \
    -co TILED=YES -co COMPRESS=DEFLATE "$work/tiled.tif"
  gdal_create -q -of GTiff -outsize 300 260 -bands 1 -ot Int16 -burn 7 -co COMPRESS=LZW "$work/striped.tif"
  { printf '\x00'; cat "$work/tiled.tif"; } >"$seeds/tiled"
  { printf '\x03'; cat "$work/striped.tif"; } >"$seeds/striped"
  rm -rf "$work"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_overview "Levelbuilder's overview building" "$seconds" "$corpus" "$seeds"
