#!/usr/bin/env bash
# Speed of our conversions against peer tools doing the same work, one run
# each; prints the ratio ours/theirs per case. Not run by CI.
# Usage: scripts/bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target imageconv_bench sheetwarp_bench >/dev/null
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

# Sheet warp: one 5000 x 4200 palette sheet into its 4400 x 3700 mesh tile
# (1:50,000, 533946), ours against gdalwarp (nearest, exact transform) fed
# the sheet's four frame corners as GCPs with a first-order fit.
mkdir -p "$work/sheets/5339"
convert -size 5000x4200 gradient: -swirl 180 -depth 8 "$work/sheet.pgm"
{
  echo '<VRTDataset rasterXSize="5000" rasterYSize="4200"><VRTRasterBand dataType="Byte" band="1">'
  echo '<ColorInterp>Palette</ColorInterp><ColorTable>'
  for i in $(seq 0 255); do echo "<Entry c1=\"$i\" c2=\"$((255 - i))\" c3=\"$(((i * 7) % 256))\" c4=\"255\"/>"; done
  echo "</ColorTable><SimpleSource><SourceFilename>$work/sheet.pgm</SourceFilename></SimpleSource>"
  echo '</VRTRasterBand></VRTDataset>'
} >"$work/sheet.vrt"
gdal_translate -q "$work/sheet.vrt" "$work/sheets/5339/533946.tif"
fields=()
for i in $(seq 0 79); do fields[i]=0; done
fields[0]=533946; fields[1]=bench
# Frame corners NW, SW, SE, NE: degrees, minutes, seconds of latitude then longitude.
corners=(35 50 0 139 45 0  35 40 0 139 45 0  35 40 0 140 0 0  35 50 0 140 0 0)
for i in "${!corners[@]}"; do fields[11 + i]=${corners[i]}; done
pixels=(150 150 150 4049 4849 4049 4849 150) # column, row of NW, SW, SE, NE
for i in "${!pixels[@]}"; do fields[43 + i]=${pixels[i]}; done
{ echo header; (IFS=,; echo "${fields[*]}"); } >"$work/KANRI2K.CSV"
start=$(seconds)
"$build/tests-bin/sheetwarp_bench" "$work/KANRI2K.CSV" "$work/sheets" "$work/tiles" 4400 3700 50 0 0 8 >/dev/null
ours=$(echo "$(seconds) - $start" | bc -l)
gdal_translate -q -a_srs EPSG:4612 -gcp 150.5 150.5 139.75 35.8333333333 -gcp 150.5 4049.5 139.75 35.6666666667 \
  -gcp 4849.5 4049.5 140.0 35.6666666667 -gcp 4849.5 150.5 140.0 35.8333333333 \
  "$work/sheets/5339/533946.tif" "$work/gcp.tif"
start=$(seconds)
gdalwarp -q -et 0 -r near -order 1 -t_srs EPSG:4612 -te 139.75 35.6666666667 140.0 35.8333333333 \
  -ts 4400 3700 "$work/gcp.tif" "$work/theirs_sheet.tif"
theirs=$(echo "$(seconds) - $start" | bc -l)
printf 'sheetwarp 4400x3700 tile vs gdalwarp -et 0 -r near -order 1: ours %.2fs theirs %.2fs ratio %.2f\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
