#!/usr/bin/env bash
# Speed of our conversions against peer tools doing the same work, one run
# each; prints the ratio ours/theirs per case. Not run by CI.
# Usage: scripts/bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target imageconv_bench datatools_tests >/dev/null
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

# --- Overlay engine: intersect and erase of a 100 x 100 grid of unit squares
# with a 30 x 30 grid of 3.3-unit squares, against ogr_layer_algebra.py.
overlay_seconds() { # command... ; its output discarded
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  echo "$(date +%s.%N) - $start" | bc -l
}

bench_overlay() {
  cmake --build "$build" --target overlay_bench >/dev/null
  local ours_bin="$build/tests-bin/overlay_bench"
  local dir="$work/overlay"
  mkdir -p "$dir"
  /usr/bin/python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
def square(x, y, s):
    return f'"POLYGON(({x} {y},{x} {y+s},{x+s} {y+s},{x+s} {y},{x} {y}))"'
with open(f"{d}/grid.csv", "w") as f:
    f.write("WKT,NAME\n")
    for j in range(100):
        for i in range(100):
            f.write(f"{square(i, j, 1)},g{i}_{j}\n")
with open(f"{d}/coarse.csv", "w") as f:
    f.write("WKT,CODE\n")
    for j in range(30):
        for i in range(30):
            f.write(f"{square(round(i * 3.3, 1), round(j * 3.3, 1), 3.3)},{j * 30 + i}\n")
PY
  local name
  for name in grid coarse; do
    ogr2ogr -f "ESRI Shapefile" "$dir/$name.shp" "$dir/$name.csv" -oo GEOM_POSSIBLE_NAMES=WKT \
      -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES -a_srs EPSG:6677
  done
  local op gdal t_ours t_theirs
  for op in intersect erase; do
    case $op in intersect) gdal=Intersection ;; erase) gdal=Erase ;; esac
    t_ours=$(overlay_seconds "$ours_bin" "$op" "$dir/grid.shp" "$dir/coarse.shp" "$dir/ours_$op.shp")
    t_theirs=$(overlay_seconds ogr_layer_algebra.py "$gdal" -input_ds "$dir/grid.shp" -method_ds "$dir/coarse.shp" \
      -output_ds "$dir/theirs_$op.gpkg" -output_lyr r -f GPKG -nlt GEOMETRY -q)
    printf 'overlay %s 100x100 by 30x30 vs ogr_layer_algebra.py %s: ours %.2fs theirs %.2fs ratio %.2f\n' \
      "$op" "$gdal" "$t_ours" "$t_theirs" "$(echo "$t_ours / $t_theirs" | bc -l)"
  done
}

bench_overlay

# GML to Shape: a generated AdmArea file of about 50 MB in the agency's layout,
# ours against ogr2ogr -f "ESRI Shapefile" (the run prints its own ratio).
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/tests-bin/datatools_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='GmlFeatureConverterBench.*' | grep -E "ratio|FAILED" || true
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
