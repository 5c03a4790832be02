#!/usr/bin/env bash
# Runs Reliefmaker's tile pipeline fuzz target for a few seconds from tiles
# made by GDAL: an SRTM tile, and an ALOS DSM joined to its mask as the
# target splits them. The first byte of a seed picks the kind.
# Usage: run_relief_tif_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/relief_tif"
corpus="$build/fuzz-corpus/relief_tif"
if [ ! -f "$seeds/alos" ]; then
  mkdir -p "$seeds"
  work=$(mktemp -d)
  grid="$work/grid.asc"
  printf 'ncols 6\nnrows 5\nxllcorner 139.0\nyllcorner 35.0\ncellsize 0.002\nNODATA_value -32768\n' >"$grid"
  printf '1 2 30 400 500 600\n7 -32768 9 10 11 12\n0 0 15 160 1700 1800\n-5 20 21 22 23 24\n255 255 255 255 255 3000\n' >>"$grid"
  gdal_translate -q -ot Int16 -a_srs EPSG:4326 "$grid" "$work/dsm.tif"
  gdal_create -q -of GTiff -outsize 6 5 -bands 1 -ot Byte -burn 3 "$work/msk.tif"
  { printf '\x00'; cat "$work/dsm.tif"; } >"$seeds/srtm"
  { printf '\x03'; cat "$work/dsm.tif"; printf '\n#mask#\n'; cat "$work/msk.tif"; } >"$seeds/alos"
  rm -rf "$work"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_relief_tif "Reliefmaker's GeoTIFF tiles" "$seconds" "$corpus" "$seeds"
