#!/usr/bin/env bash
# Runs the big-picture window decoder's fuzz target for a few seconds from
# small files of big pages (constant pictures compress to a few kilobytes):
# RGB strips, grey tiles, 16-bit grey, a min-is-white page after a small
# one, and plain strips cut short.
# Usage: run_image_window_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/image_window"
corpus="$build/fuzz-corpus/image_window"
mkdir -p "$seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 2048x2048 xc:'#336699' -depth 8 "$work/p.ppm"
gdal_translate -q -co COMPRESS=DEFLATE -co BLOCKYSIZE=64 "$work/p.ppm" "$seeds/rgb_strips.tif"
gdal_translate -q -b 1 -co COMPRESS=LZW -co TILED=YES "$work/p.ppm" "$seeds/grey_tiles.tif"
gdal_translate -q -b 1 -ot UInt16 -co COMPRESS=DEFLATE -co BLOCKYSIZE=128 "$work/p.ppm" "$seeds/grey_16.tif"
gdal_translate -q -b 1 -ot UInt16 -co COMPRESS=DEFLATE -co TILED=YES "$work/p.ppm" "$seeds/grey_16_tiles.tif"
gdal_translate -q -outsize 16 16 "$work/p.ppm" "$work/small.tif"
gdal_translate -q -b 1 -co COMPRESS=PACKBITS -co PHOTOMETRIC=MINISWHITE "$work/p.ppm" "$work/white.tif"
tiffcp "$work/small.tif" "$work/white.tif" "$seeds/second_page.tif"
# Plain strips are read straight from the file: a cut one keeps its layout.
gdal_translate -q -b 1 -co BLOCKYSIZE=1 "$work/p.ppm" "$work/plain.tif"
head -c 200000 "$work/plain.tif" >"$seeds/plain_cut.tif"
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" image_window_fuzz "the big-picture window decoder" "$seconds" "$corpus" "$seeds" \
  -max_len=262144
