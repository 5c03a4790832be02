#!/usr/bin/env bash
# Runs the DEM tile fuzz target for a few seconds from tiles made by GDAL:
# 32-bit floats and signed 16-bit integers, plain and compressed strips,
# with and without a no-data value. Usage: run_dem_tile_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/dem_tile"
corpus="$build/fuzz-corpus/dem_tile"
if [ ! -f "$seeds/int16-deflate.tif" ]; then
  mkdir -p "$seeds"
  grid="$seeds/grid.asc"
  printf 'ncols 6\nnrows 4\nxllcorner 139.0\nyllcorner 35.0\ncellsize 0.25\nNODATA_value -9999\n' >"$grid"
  printf '1 2 3 4 5 6\n7 -9999 9 10 11 12\n13 14 15 16 17 18\n19 20 21 22 23 24.5\n' >>"$grid"
  gdal_translate -q -ot Float32 -a_srs EPSG:4326 "$grid" "$seeds/float32.tif"
  gdal_translate -q -ot Int16 -a_srs EPSG:4326 -co COMPRESS=DEFLATE -co BLOCKYSIZE=2 "$grid" "$seeds/int16-deflate.tif"
  gdal_translate -q -ot Float32 -a_nodata none -co COMPRESS=LZW "$grid" "$seeds/float32-lzw.tif"
  rm -f "$grid" "$seeds"/*.aux.xml
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/fuzz_target.sh"
run_fuzz_target "$build" dem_tile_fuzz "the DEM tile reader" "$seconds" "$corpus" "$seeds"
