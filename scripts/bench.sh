#!/usr/bin/env bash
# Speed of our conversions against peer tools doing the same work, one run
# each; prints the ratio ours/theirs per case. Not run by CI.
# Usage: scripts/bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target imageconv_bench relief_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { date +%s.%N; }

# Raster reprojection: a 4000 x 4000 24-bit GeoTIFF on JGD2000 to plane zone IX,
# ours against gdalwarp (exact transform, bilinear) on the same output grid.
convert -size 4000x4000 gradient:red-blue -swirl 180 -depth 8 "$work/src.ppm"
gdal_translate -q -a_srs EPSG:4612 -a_ullr 139.5 36.0 140.0 35.5 "$work/src.ppm" "$work/src.tif"
start=$(seconds)
grid=$("$build/tests-bin/imageconv_bench" "$work/src.tif" "$work/ours.tif" \
  "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs" 2451)
ours=$(echo "$(seconds) - $start" | bc -l)
read -r w h left bottom right top <<<"$grid"
start=$(seconds)
gdalwarp -q -et 0 -r bilinear -t_srs EPSG:2451 -te "$left" "$bottom" "$right" "$top" -ts "$w" "$h" \
  "$work/src.tif" "$work/theirs.tif"
theirs=$(echo "$(seconds) - $start" | bc -l)
printf 'imageconv 4000x4000 vs gdalwarp -et 0 -r bilinear: ours %.2fs theirs %.2fs ratio %.2f\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"

# Shaded relief: a 4000 x 4000 Float32 DEM on JGD2011 to the coloured relief
# file, ours (hillshade, colours, blend, sea level, RGB GeoTIFF) against
# gdaldem hillshade plus gdaldem color-relief on the same DEM and classes.
convert -size 4000x4000 plasma:fractal -seed 54 -colorspace gray -depth 16 "$work/dem.pgm"
gdal_translate -q -ot Float32 -scale 0 65535 -100 3000 -a_srs EPSG:6668 -a_ullr 139.0 36.0 139.5 35.5 \
  "$work/dem.pgm" "$work/dem.tif"
printf '3000,255,255,255\r\n1500,200,120,30\r\n500,60,170,60\r\n0,0,0,160\r\n' >"$work/scale.txt"
tr ',' ' ' <"$work/scale.txt" | tr -d '\r' >"$work/colours.txt"
start=$(seconds)
"$build/tests-bin/relief_bench" "$work/dem.tif" "$work/scale.txt" "$work/relief.tif"
ours=$(echo "$(seconds) - $start" | bc -l)
start=$(seconds)
gdaldem hillshade -q -s 111120 -z 30 -az 315 -alt 45 "$work/dem.tif" "$work/shade.tif"
gdaldem color-relief -q "$work/dem.tif" "$work/colours.txt" "$work/colour.tif"
theirs=$(echo "$(seconds) - $start" | bc -l)
printf 'relief 4000x4000 vs gdaldem hillshade + color-relief: ours %.2fs theirs %.2fs ratio %.2f\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
