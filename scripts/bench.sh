#!/usr/bin/env bash
# Speed of our conversions against peer tools doing the same work, one run
# each; prints the ratio ours/theirs per case. Not run by CI.
# Usage: scripts/bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target imageconv_bench >/dev/null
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

# GPX reading: a 200,000-point track opened as a track layer, against gpsbabel
# reading it into CSV.
cmake --build "$build" --target gpx_open_bench >/dev/null
awk 'BEGIN {
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  print "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"bench\"><trk><name>big</name><trkseg>";
  for (i = 0; i < 200000; i++)
    printf "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele><time>2020-01-01T%02d:%02d:%02dZ</time></trkpt>\n",
      35 + i * 1e-6, 139 + i * 1e-6, i % 500, int(i / 3600) % 24, int(i / 60) % 60, i % 60;
  print "</trkseg></trk></gpx>" }' >"$work/big.gpx"
start=$(seconds)
QT_QPA_PLATFORM=offscreen "$build/tests-bin/gpx_open_bench" "$work/big.gpx" >/dev/null
ours=$(echo "$(seconds) - $start" | bc -l)
start=$(seconds)
gpsbabel -t -i gpx -f "$work/big.gpx" -o unicsv -F /dev/null
theirs=$(echo "$(seconds) - $start" | bc -l)
printf 'GPX open 200000 points vs gpsbabel -t -i gpx -o unicsv: ours %.2fs theirs %.2fs ratio %.2f\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
