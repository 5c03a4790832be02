#!/usr/bin/env bash
# Runs the region reader's fuzz target for a few seconds from small images
# made by GDAL: JPEG 2000 in one and three bands, georeferenced or not, and a
# tiled GeoTIFF. The first byte of each seed picks the file's extension.
# Usage: run_region_reader_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/region_reader"
corpus="$build/fuzz-corpus/region_reader"
if [ ! -f "$seeds/tiled.tif" ]; then
  mkdir -p "$seeds"
  work=$(mktemp -d)
  gdal_create -q -of GTiff -outsize 24 16 -bands 3 -ot Byte -burn 10 -burn 200 -burn 90 \
    -a_srs EPSG:6668 -a_ullr 139 36 139.24 35.84 "$work/rgb.tif"
  gdal_create -q -of GTiff -outsize 20 12 -bands 1 -ot Byte -burn 77 "$work/grey.tif"
  gdal_translate -q -of JP2OpenJPEG -co QUALITY=50 "$work/rgb.tif" "$work/rgb.jp2"
  gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co GMLJP2=NO -co GeoJP2=NO "$work/grey.tif" "$work/grey.jp2"
  gdal_translate -q -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16 -co COMPRESS=DEFLATE "$work/rgb.tif" "$work/tiled.tif"
  { printf '\x00'; cat "$work/rgb.jp2"; } >"$seeds/rgb.jp2"
  { printf '\x00'; cat "$work/grey.jp2"; } >"$seeds/grey.jp2"
  { printf '\x01'; cat "$work/tiled.tif"; } >"$seeds/tiled.tif"
  rm -rf "$work"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" region_reader_fuzz "the region reader of large images" "$seconds" "$corpus" "$seeds"
