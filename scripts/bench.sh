#!/usr/bin/env bash
# Speed of our conversions against peer tools doing the same work; prints the
# ratio ours/theirs per case, with both peak memories. Not run by CI.
# Usage: scripts/bench.sh [BUILD_DIR]
# The build folder is the one scripts/setup.sh configures (build/ by
# default); the bench programs, most of which the default build leaves
# out, are built here first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
bench_targets=(imageconv_bench sheetwarp_bench relief_bench levels_bench gmlharvest_tests colorize_bench
  reprojector_shape_bench overlay_bench gpx_open_bench nmea_open_bench jp2_view_bench shape_draw_bench
  image_view_bench merge_bench pointforge_bench tif_view_bench attrsieve_bench routecast_bench)
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "bench: $build is not a configured build folder; run scripts/setup.sh first" >&2
  exit 1
fi
cmake --build "$build" --target "${bench_targets[@]}" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# GNU time gives the peak memories, bc the ratios; python3-gdal holds the
# peers ogrmerge.py and ogr_layer_algebra.py. setup.sh installs none of
# them; tools and peers are installed here when missing (never our own build).
bench_tool() { # command package
  command -v "$1" >/dev/null 2>&1 || apt-get install -y -q "$2" >/dev/null 2>&1 || true
}
bench_tool /usr/bin/time time
bench_tool bc bc
bench_tool ogrmerge.py python3-gdal
bench_tool gdalwarp gdal-bin

seconds() { date +%s.%N; }
# Runs a command; prints "SECONDS PEAK_KB" of it (its output discarded).
measured() {
  local out
  out=$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -1)
  echo "$out"
}
row() { # label ours_s ours_kb theirs_s theirs_kb
  printf '%s: ours %.2fs %dMB theirs %.2fs %dMB ratio %.2f memory %.2f\n' "$1" "$2" "$(($3 / 1024))" "$4" \
    "$(($5 / 1024))" "$(echo "$2 / $4" | bc -l)" "$(echo "$3 / $5" | bc -l)"
}

# The tool rows run each side on a core of its own, the other side's
# neighbour, so that neither shares a core with the other or with this
# script where the machine has them.
cores=$(nproc)
ours_core=$((cores > 2 ? 1 : 0))
theirs_core=$((cores > 2 ? 2 : cores - 1))
# Runs a command pinned to a core; prints "SECONDS PEAK_KB" (its output
# discarded), the seconds negative when it failed.
pinned() { # core command...
  local core=$1 start status=0 elapsed kb
  shift
  start=$(seconds)
  taskset -c "$core" /usr/bin/time -o "$work/pinned.time" -f '%M' "$@" >/dev/null 2>&1 || status=1
  elapsed=$(echo "$(seconds) - $start" | bc -l)
  kb=$(tail -1 "$work/pinned.time")
  [[ $kb =~ ^[0-9]+$ ]] || kb=0
  [ "$status" = 0 ] || elapsed=-1
  echo "$elapsed $kb"
}
# Three rounds of ours then theirs, each pinned; PREPARE (a command, ":" for
# none) runs before every run, untimed. Prints "OURS_S OURS_KB THEIRS_S
# THEIRS_KB": each side's best time and highest peak memory, a time of -1
# when a run failed.
duel() { # PREPARE ours... -- theirs...
  local prepare=$1 ours=() theirs=() round best_o=-1 best_t=-1 kb_o=0 kb_t=0 t kb failed_o=0 failed_t=0
  shift
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  for round in 1 2 3; do
    $prepare
    read -r t kb < <(pinned "$ours_core" "${ours[@]}")
    if [ "$t" = -1 ]; then failed_o=1; fi
    if [ "$(echo "$best_o < 0 || $t < $best_o" | bc -l)" = 1 ]; then best_o=$t; fi
    if ((kb > kb_o)); then kb_o=$kb; fi
    $prepare
    read -r t kb < <(pinned "$theirs_core" "${theirs[@]}")
    if [ "$t" = -1 ]; then failed_t=1; fi
    if [ "$(echo "$best_t < 0 || $t < $best_t" | bc -l)" = 1 ]; then best_t=$t; fi
    if ((kb > kb_t)); then kb_t=$kb; fi
  done
  if [ "$failed_o" = 1 ]; then best_o=-1; fi
  if [ "$failed_t" = 1 ]; then best_t=-1; fi
  echo "$best_o $kb_o $best_t $kb_t"
}
# A duel's row: the label, then what duel printed; a failed side is named.
duel_row() { # label os ok ts tk
  if [ "$2" = -1 ] || [ "$4" = -1 ]; then
    printf '%s: FAILED (%s)\n' "$1" "$([ "$2" = -1 ] && echo ours || echo theirs)"
    return
  fi
  row "$@"
}

# The four zooms of the map rows: name, left, bottom, right, top in degrees.
zoom_views='world -180 -90 180 90
Japan 128 24.6 146 39.6
Kanto 138.7 35 140.7 36.5
central-Tokyo 139.5 35.55 139.9 35.85'

# A view of WIDTH x HEIGHT pixels about the centre of the box, the box
# widened on one side so that its pixels are square; both renderers are
# handed this box, so neither fits the other's.
square_view() { # width height left bottom right top
  awk -v w="$1" -v h="$2" -v l="$3" -v b="$4" -v r="$5" -v t="$6" 'BEGIN {
    cx = (l + r) / 2; cy = (b + t) / 2; sx = (r - l) / w; sy = (t - b) / h; s = sx > sy ? sx : sy;
    printf "%.9f %.9f %.9f %.9f\n", cx - s * w / 2, cy - s * h / 2, cx + s * w / 2, cy + s * h / 2 }'
}

# Raster reprojection: a 4000 x 4000 24-bit GeoTIFF on JGD2000 to plane zone IX,
# ours against gdalwarp (exact transform, bilinear) on the same output grid.
convert -size 4000x4000 gradient:red-blue -swirl 180 -depth 8 "$work/src.ppm"
gdal_translate -q -a_srs EPSG:4612 -a_ullr 139.5 36.0 140.0 35.5 "$work/src.ppm" "$work/src.tif"
imageconv=("$build/tests-bin/imageconv_bench" "$work/src.tif" "$work/ours.tif"
  "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs" 2451)
# A first run, untimed, gives the output grid the peer is given.
read -r w h left bottom right top < <("${imageconv[@]}")
read -r os ok ts tk < <(duel : "${imageconv[@]}" -- gdalwarp -q -overwrite -et 0 -r bilinear -t_srs EPSG:2451 \
  -te "$left" "$bottom" "$right" "$top" -ts "$w" "$h" "$work/src.tif" "$work/theirs.tif")
duel_row 'imageconv 4000x4000 vs gdalwarp -et 0 -r bilinear' "$os" "$ok" "$ts" "$tk"
# The same against gdalwarp's default, approximate transformer.
read -r os ok ts tk < <(duel : "${imageconv[@]}" -- gdalwarp -q -overwrite -r bilinear -t_srs EPSG:2451 \
  -te "$left" "$bottom" "$right" "$top" -ts "$w" "$h" "$work/src.tif" "$work/theirs.tif")
duel_row 'imageconv 4000x4000 vs gdalwarp -r bilinear' "$os" "$ok" "$ts" "$tk"

# Sheet warp: one 5000 x 4200 palette sheet into its 4400 x 3700 mesh tile
# (1:50,000, 533946), ours against gdalwarp (nearest, PackBits as ours) fed
# the sheet's four frame corners as GCPs with a first-order fit. Ours keeps
# its interpolated positions within a hundredth of a pixel of the exact
# projection: gdalwarp -et 0.01 is the like-with-like row, its default
# transform (an eighth of a pixel) the looser one.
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
gdal_translate -q -a_srs EPSG:4612 -gcp 150.5 150.5 139.75 35.8333333333 -gcp 150.5 4049.5 139.75 35.6666666667 \
  -gcp 4849.5 4049.5 140.0 35.6666666667 -gcp 4849.5 150.5 140.0 35.8333333333 \
  "$work/sheets/5339/533946.tif" "$work/gcp.tif"
sheet_clean() { rm -rf "$work/tiles" "$work/theirs_sheet.tif"; }
for et in "-et 0.01" ""; do
  # shellcheck disable=SC2086 # the option and its value, or nothing
  read -r os ok ts tk < <(duel sheet_clean "$build/tests-bin/sheetwarp_bench" "$work/KANRI2K.CSV" "$work/sheets" \
    "$work/tiles" 4400 3700 50 0 0 8 -- gdalwarp -q $et -co COMPRESS=PACKBITS -r near -order 1 -t_srs EPSG:4612 \
    -te 139.75 35.6666666667 140.0 35.8333333333 -ts 4400 3700 "$work/gcp.tif" "$work/theirs_sheet.tif")
  duel_row "sheetwarp 4400x3700 tile vs gdalwarp ${et:-(default transform, looser)} -r near -order 1" \
    "$os" "$ok" "$ts" "$tk"
done
# Ours shares a tile's rows among four threads: the same tile with four
# cores a side, the peer's warp on four threads.
if ((cores >= 9)); then
  read -r os ok ts tk < <(ours_core=1-4 theirs_core=5-8 duel sheet_clean "$build/tests-bin/sheetwarp_bench" \
    "$work/KANRI2K.CSV" "$work/sheets" "$work/tiles" 4400 3700 50 0 0 8 -- gdalwarp -q -multi -wo NUM_THREADS=4 \
    -et 0.01 -co COMPRESS=PACKBITS -r near -order 1 -t_srs EPSG:4612 -te 139.75 35.6666666667 140.0 35.8333333333 \
    -ts 4400 3700 "$work/gcp.tif" "$work/theirs_sheet.tif")
  duel_row 'sheetwarp 4400x3700 tile, four cores a side, vs gdalwarp -multi -wo NUM_THREADS=4 -et 0.01' \
    "$os" "$ok" "$ts" "$tk"
fi
# The same sheet into the four 20 km tiles of UTM zone 54 and of plane
# rectangular zone IX that it meets, 4000 x 4000 pixels of 5 m each, against
# gdalwarp onto the sheet's projected box at 5 m (a hundredth of a pixel, and
# the looser default transform).
for grid in "1 54 3100 UTM54" "2 9 2451 plane-IX"; do
  read -r kind zone epsg name <<<"$grid"
  # The box of the frame corners in the grid's easting, northing.
  read -r xmin ymin xmax ymax < <(printf '35.8333333333 139.75\n35.6666666667 139.75\n35.6666666667 140\n35.8333333333 140\n' |
    cs2cs -f %.3f EPSG:4612 "EPSG:$epsg" | awk -v swap=$((epsg == 2451)) '{
      e = swap ? $2 : $1; n = swap ? $1 : $2
      if (NR == 1 || e < x0) x0 = e; if (NR == 1 || e > x1) x1 = e
      if (NR == 1 || n < y0) y0 = n; if (NR == 1 || n > y1) y1 = n }
      END { print x0, y0, x1, y1 }')
  for et in "-et 0.01" ""; do
    # shellcheck disable=SC2086 # the option and its value, or nothing
    read -r os ok ts tk < <(duel sheet_clean "$build/tests-bin/sheetwarp_bench" "$work/KANRI2K.CSV" "$work/sheets" \
      "$work/tiles" 4000 4000 50 "$kind" "$zone" 8 -- gdalwarp -q $et -co COMPRESS=PACKBITS -r near -order 1 \
      -t_srs "EPSG:$epsg" -te "$xmin" "$ymin" "$xmax" "$ymax" -tr 5 5 "$work/gcp.tif" "$work/theirs_sheet.tif")
    duel_row "sheetwarp $name 4 tiles of 4000x4000 vs gdalwarp ${et:-(default transform, looser)} -r near -order 1" \
      "$os" "$ok" "$ts" "$tk"
  done
done

# Shaded relief: Float32 DEMs on JGD2011 of three sizes to the coloured
# relief file, ours (hillshade, colours, blend, sea level, RGB GeoTIFF)
# against gdaldem hillshade plus gdaldem color-relief on the same DEM and
# classes. The 4000 x 4000 one is the DEM of the rows after.
printf '3000,255,255,255\r\n1500,200,120,30\r\n500,60,170,60\r\n0,0,0,160\r\n' >"$work/scale.txt"
tr ',' ' ' <"$work/scale.txt" | tr -d '\r' >"$work/colours.txt"
relief_clean() { rm -f "$work/relief.tif" "$work/shade.tif" "$work/colour.tif"; }
for n in 2000 4000 8000; do
  convert -size "${n}x${n}" plasma:fractal -seed 54 -colorspace gray -depth 16 "$work/dem.pgm"
  gdal_translate -q -ot Float32 -scale 0 65535 -100 3000 -a_srs EPSG:6668 -a_ullr 139.0 36.0 139.5 35.5 \
    "$work/dem.pgm" "$work/dem$n.tif"
  rm -f "$work/dem.pgm"
  # The peer's two steps run as one pinned process; its peak is the larger step's.
  read -r os ok ts tk < <(duel relief_clean "$build/tests-bin/relief_bench" "$work/dem$n.tif" "$work/scale.txt" \
    "$work/relief.tif" -- sh -c 'gdaldem hillshade -q -s 111120 -z 30 -az 315 -alt 45 "$1" "$2" &&
      gdaldem color-relief -q "$1" "$3" "$4"' sh "$work/dem$n.tif" "$work/shade.tif" "$work/colours.txt" \
    "$work/colour.tif")
  duel_row "relief ${n}x${n} vs gdaldem hillshade + color-relief" "$os" "$ok" "$ts" "$tk"
  [ "$n" = 4000 ] && mv "$work/dem$n.tif" "$work/dem.tif" || rm -f "$work/dem$n.tif"
done

# Value colouring: the same 4000 x 4000 Float32 DEM to 24-bit RGB by classes,
# Hueramp's colouring against gdaldem color-relief with exact colours.
awk -F, '{ gsub("\r", ""); print $1, $2, $3, $4 }' "$work/scale.txt" >"$work/exact.txt"
hue_clean() { rm -f "$work/hue.tif" "$work/hue_theirs.tif"; }
read -r os ok ts tk < <(duel hue_clean "$build/tests-bin/colorize_bench" "$work/dem.tif" "$work/scale.txt" \
  "$work/hue.tif" -- gdaldem color-relief -q -nearest_color_entry "$work/dem.tif" "$work/exact.txt" \
  "$work/hue_theirs.tif")
duel_row 'colorize 4000x4000 vs gdaldem color-relief' "$os" "$ok" "$ts" "$tk"

# Shape reprojection: 20000 lines of 50 vertices on JGD2000 to plane zone IX,
# Reprojector's Shape job (with its index) against ogr2ogr (with its index).
python3 - "$work/lines.geojson" <<'PY'
import json, math, sys
features = []
for i in range(20000):
    x0, y0 = 139.0 + (i % 200) * 0.005, 35.0 + (i // 200) * 0.005
    coords = [[x0 + k * 0.0001, y0 + 0.001 * math.sin(k / 5.0)] for k in range(50)]
    features.append({"type": "Feature", "properties": {"ID": i, "NAME": "line%d" % i},
                     "geometry": {"type": "LineString", "coordinates": coords}})
json.dump({"type": "FeatureCollection", "features": features}, open(sys.argv[1], "w"))
PY
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:4612 "$work/lines.shp" "$work/lines.geojson"
lines_clean() { rm -f "$work/ours_lines."* "$work/theirs_lines."*; }
read -r os ok ts tk < <(duel lines_clean "$build/tests-bin/reprojector_shape_bench" "$work/lines.shp" \
  "$work/ours_lines.shp" \
  "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs" \
  -- ogr2ogr -f "ESRI Shapefile" -t_srs EPSG:2451 -lco SPATIAL_INDEX=YES "$work/theirs_lines.shp" "$work/lines.shp")
duel_row 'reprojector shape 20000x50 vs ogr2ogr -t_srs' "$os" "$ok" "$ts" "$tk"

# --- Overlay engine: intersect and erase of a 100 x 100 grid of unit squares
# with a 30 x 30 grid of 3.3-unit squares, against ogr_layer_algebra.py.
bench_overlay() {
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
  local op gdal os ok ts tk
  overlay_clean() { rm -f "$dir/ours_"* "$dir/theirs_"*; }
  for op in intersect erase; do
    case $op in intersect) gdal=Intersection ;; erase) gdal=Erase ;; esac
    read -r os ok ts tk < <(duel overlay_clean "$ours_bin" "$op" "$dir/grid.shp" "$dir/coarse.shp" \
      "$dir/ours_$op.shp" -- ogr_layer_algebra.py "$gdal" -input_ds "$dir/grid.shp" -method_ds "$dir/coarse.shp" \
      -output_ds "$dir/theirs_$op.gpkg" -output_lyr r -f GPKG -nlt GEOMETRY -q)
    duel_row "overlay $op 100x100 by 30x30 vs ogr_layer_algebra.py $gdal" "$os" "$ok" "$ts" "$tk"
  done
}

bench_overlay

# --- Overlay engine at three sizes: k x k blocks of 24 vertices (a third with
# a hole) under round(0.3 k)^2 overlapping districts of 180 vertices, k = 25,
# 50, 100 (689, 2725 and 10900 polygons). Dissolve of both sets in one file
# against shapely's cascaded union (read and written through OGR), and the
# blocks erased by the districts against ogr_layer_algebra.py.
/usr/bin/python3 -c 'import shapely' 2>/dev/null || apt-get install -y -q python3-shapely >/dev/null 2>&1 || true
bench_overlay_sizes() {
  local ours_bin="$build/tests-bin/overlay_bench"
  local dir="$work/overlay_sizes"
  mkdir -p "$dir"
  cat >"$dir/union.py" <<'PY'
import sys
from osgeo import ogr
from shapely import wkb
from shapely.ops import unary_union
src = ogr.Open(sys.argv[1])
layer = src.GetLayer(0)
merged = unary_union([wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())) for f in layer])
out = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[2])
lyr = out.CreateLayer("u", layer.GetSpatialRef(), ogr.wkbPolygon)
for part in (merged.geoms if merged.geom_type == "MultiPolygon" else [merged]):
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkb(part.wkb))
    lyr.CreateFeature(f)
PY
  local k n part os ok ts tk
  for k in 25 50 100; do
    /usr/bin/python3 - "$dir/s$k" "$k" <<'PY'
import math, sys
out, k = sys.argv[1], int(sys.argv[2])
d = max(1, round(k * 0.3))
with open(out + "_blocks.csv", "w") as f:
    f.write("WKT,NAME\n")
    for j in range(k):
        for i in range(k):
            x0, y0, s = i * 100.0, j * 100.0, 104.0
            ring = []
            for side in range(4):
                for t in range(6):
                    g = t / 6.0 * s
                    ring.append([(x0 + g, y0), (x0 + s, y0 + g), (x0 + s - g, y0 + s), (x0, y0 + s - g)][side])
            ring = ring[::-1] + [ring[-1]]
            wkt = "(" + ",".join(f"{x:.3f} {y:.3f}" for x, y in ring) + ")"
            if (i + j * k) % 3 == 0:
                cx, cy = x0 + 52, y0 + 52
                hole = [(cx - 20, cy - 20), (cx + 20, cy - 20), (cx + 20, cy + 20), (cx - 20, cy + 20), (cx - 20, cy - 20)]
                wkt += ",(" + ",".join(f"{x:.3f} {y:.3f}" for x, y in hole) + ")"
            f.write(f'"POLYGON({wkt})",b{i}_{j}\n')
with open(out + "_districts.csv", "w") as f:
    f.write("WKT,NAME\n")
    step = k * 100.0 / d
    for j in range(d):
        for i in range(d):
            cx, cy, r = (i + 0.5) * step, (j + 0.5) * step, step * 0.6
            pts = [(cx + r * math.cos(2 * math.pi * t / 180) * (1 + 0.05 * math.sin(t / 3.0)),
                    cy + r * math.sin(2 * math.pi * t / 180) * (1 + 0.05 * math.sin(t / 3.0))) for t in range(180)]
            pts.append(pts[0])
            f.write('"POLYGON((' + ",".join(f"{x:.3f} {y:.3f}" for x, y in pts) + f'))",d{i}_{j}\n')
PY
    for part in blocks districts; do
      ogr2ogr -f "ESRI Shapefile" "$dir/s${k}_$part.shp" "$dir/s${k}_$part.csv" -oo GEOM_POSSIBLE_NAMES=WKT \
        -oo KEEP_GEOM_COLUMNS=NO -a_srs EPSG:6677
    done
    ogr2ogr -f "ESRI Shapefile" "$dir/s${k}_all.shp" "$dir/s${k}_blocks.shp"
    ogr2ogr -append -f "ESRI Shapefile" "$dir/s${k}_all.shp" "$dir/s${k}_districts.shp" -nln "s${k}_all"
    n=$((k * k + $(/usr/bin/python3 -c "print(max(1, round($k * 0.3)) ** 2)")))
    sizes_clean() { rm -f "$dir/ours_"* "$dir/theirs_"*; }
    read -r os ok ts tk < <(duel sizes_clean "$ours_bin" dissolve "$dir/s${k}_all.shp" "$dir/ours_u.shp" \
      -- /usr/bin/python3 "$dir/union.py" "$dir/s${k}_all.shp" "$dir/theirs_u.shp")
    duel_row "overlay dissolve $n polygons vs shapely unary_union" "$os" "$ok" "$ts" "$tk"
    read -r os ok ts tk < <(duel sizes_clean "$ours_bin" erase "$dir/s${k}_blocks.shp" "$dir/s${k}_districts.shp" \
      "$dir/ours_e.shp" -- ogr_layer_algebra.py Erase -input_ds "$dir/s${k}_blocks.shp" \
      -method_ds "$dir/s${k}_districts.shp" -output_ds "$dir/theirs_e.gpkg" -output_lyr r -f GPKG -nlt GEOMETRY -q)
    duel_row "overlay erase $((k * k)) blocks by districts vs ogr_layer_algebra.py Erase" "$os" "$ok" "$ts" "$tk"
  done
}

bench_overlay_sizes

# GML to Shape: a generated AdmArea file of about 50 MB in the agency's layout,
# ours against ogr2ogr -f "ESRI Shapefile" (the run prints its own ratio).
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/tests-bin/gmlharvest_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='GmlFeatureConverterBench.*' | grep -E "ratio|FAILED" || true
# GPX reading: a 200,000-point track opened as a track layer, against gpsbabel
# reading it into CSV.
awk 'BEGIN {
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  print "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"bench\"><trk><name>big</name><trkseg>";
  for (i = 0; i < 200000; i++)
    printf "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele><time>2020-01-01T%02d:%02d:%02dZ</time></trkpt>\n",
      35 + i * 1e-6, 139 + i * 1e-6, i % 500, int(i / 3600) % 24, int(i / 60) % 60, i % 60;
  print "</trkseg></trk></gpx>" }' >"$work/big.gpx"
read -r os ok ts tk < <(duel : env QT_QPA_PLATFORM=offscreen "$build/tests-bin/gpx_open_bench" "$work/big.gpx" \
  -- gpsbabel -t -i gpx -f "$work/big.gpx" -o unicsv -F /dev/null)
duel_row 'GPX open 200000 points vs gpsbabel -t -i gpx -o unicsv' "$os" "$ok" "$ts" "$tk"

# NMEA reading: a 50 MB receiver log (GGA GSA GSV RMC VTG each second) opened
# as a track layer, against gpsbabel reading it into CSV.
python3 - "$work/big.log" <<'PY'
import sys
def line(body):
    s = 0
    for c in body.encode():
        s ^= c
    return "$%s*%02X\r\n" % (body, s)
with open(sys.argv[1], "w", newline="") as out:
    i = 0
    while out.tell() < 50_000_000:
        t = "%02d%02d%02d.00" % (i // 3600 % 24, i // 60 % 60, i % 60)
        lat = "%02d%07.4f" % (35, (i * 0.0001) % 60)
        lon = "%03d%07.4f" % (139, (i * 0.0002) % 60)
        out.write(line("GPGGA,%s,%s,N,%s,E,1,08,0.9,%.1f,M,39.4,M,," % (t, lat, lon, i % 500))
                  + line("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")
                  + line("GPGSV,3,1,10,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45")
                  + line("GPRMC,%s,A,%s,N,%s,E,0.5,54.7,%02d0124,,,A" % (t, lat, lon, 1 + i // 86400 % 28))
                  + line("GPVTG,054.7,T,034.4,M,000.5,N,000.9,K"))
        i += 1
PY
read -r os ok ts tk < <(duel : env QT_QPA_PLATFORM=offscreen "$build/tests-bin/nmea_open_bench" "$work/big.log" \
  -- gpsbabel -t -i nmea -f "$work/big.log" -o unicsv -F /dev/null)
duel_row 'NMEA open 50 MB vs gpsbabel -t -i nmea -o unicsv' "$os" "$ok" "$ts" "$tk"

# --- Contours and overviews: a 4000 x 4000 Int16 DEM with no data at one
# corner to contours every 10 m, ours against gdal_contour; a 6000 x 6000
# tiled image to its overviews (AVERAGE, the same factors), ours against gdaladdo.
bench_levels() {
  local dir="$work/levels" os ok ts tk
  mkdir -p "$dir"
  convert -size 4000x4000 gradient: -swirl 270 -depth 16 "$dir/dem.pgm"
  gdal_translate -q -ot Int16 -scale 0 65535 -100 2500 -a_nodata -100 -a_srs EPSG:6668 \
    -a_ullr 139.0 36.0 139.5 35.5 "$dir/dem.pgm" "$dir/dem.tif"
  contour_clean() { rm -f "$dir/ours."* "$dir/theirs."*; }
  read -r os ok ts tk < <(duel contour_clean "$build/tests-bin/levels_bench" contour "$dir/dem.tif" "$dir/ours.shp" 10 \
    -- gdal_contour -q -i 10 -off 0 -a elev "$dir/dem.tif" "$dir/theirs.shp")
  duel_row 'contours 4000x4000 Int16 vs gdal_contour -i 10' "$os" "$ok" "$ts" "$tk"

  convert -size 6000x6000 gradient:red-blue -swirl 180 -depth 8 "$dir/image.ppm"
  gdal_translate -q -co TILED=YES "$dir/image.ppm" "$dir/image.tif"
  # Each run starts from the image without overviews.
  overview_copies() { cp "$dir/image.tif" "$dir/ours.tif"; cp "$dir/image.tif" "$dir/theirs.tif"; }
  read -r os ok ts tk < <(duel overview_copies "$build/tests-bin/levels_bench" overviews "$dir/ours.tif" AVERAGE \
    -- gdaladdo -q -r average "$dir/theirs.tif" 2 4 8 16 32)
  duel_row 'overviews 6000x6000 RGB vs gdaladdo -r average 2 4 8 16 32' "$os" "$ok" "$ts" "$tk"
}
bench_levels
# JPEG 2000 view: one 1000 x 1000 view of a whole 8000 x 8000 .jp2 drawn by its
# layer, against gdal_translate cutting the same window at the same size.
convert -size 8000x8000 gradient:red-blue -swirl 180 -depth 8 "$work/big.ppm"
gdal_translate -q -a_srs EPSG:4326 -a_ullr 139 36 140 35 "$work/big.ppm" "$work/big.tif"
gdal_translate -q -of JP2OpenJPEG "$work/big.tif" "$work/big.jp2"
start=$(seconds)
QT_QPA_PLATFORM=offscreen "$build/tests-bin/jp2_view_bench" "$work/big.jp2"
ours=$(echo "$(seconds) - $start" | bc -l)
start=$(seconds)
gdal_translate -q -srcwin 0 0 8000 8000 -outsize 1000 1000 "$work/big.jp2" "$work/cut.tif"
theirs=$(echo "$(seconds) - $start" | bc -l)
printf 'JPEG 2000 view 1000x1000 of 8000x8000 vs gdal_translate -srcwin -outsize: ours %.2fs theirs %.2fs ratio %.2f\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"

# Polygon drawing at four zooms: a full redraw of a 1600 x 1329 back buffer
# from a 10-million-vertex world of filled outlines (or the polygon Shape
# file in BENCH_POLYGONS, in degrees), ours with and without clipping to
# the view against the peer renderer (python3-qgis) on the same file, view
# (widened to square pixels) and size, the peer without antialiasing (as we
# draw) and with it (its default). Each side's best of three; the file is
# opened outside the timing.
polygons=${BENCH_POLYGONS:-$work/world.shp}
if [ -z "${BENCH_POLYGONS:-}" ]; then
  QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" make "$polygons" 10000000 2>/dev/null
fi
peer_python=/usr/bin/python3
peer_ready=1
# The peer renderer is Debian's python3-qgis; installed here when missing.
"$peer_python" -c 'import qgis.core' 2>/dev/null ||
  apt-get install -y -q python3-qgis >/dev/null 2>&1 || true
"$peer_python" -c 'import qgis.core' 2>/dev/null || peer_ready=0
[ "$peer_ready" = 1 ] || echo 'polygon drawing: python3-qgis is not installed; the peer rows are skipped'
# The peer's best of three at a view, without and with antialiasing: "OFF ON".
peer_both() { # file width height left bottom right top [style]
  local off on
  off=$(PEER_ANTIALIAS=0 QT_QPA_PLATFORM=offscreen "$peer_python" "$here/scripts/peer_render.py" "$@" \
    2>/dev/null </dev/null | tail -1)
  on=$(PEER_ANTIALIAS=1 QT_QPA_PLATFORM=offscreen "$peer_python" "$here/scripts/peer_render.py" "$@" \
    2>/dev/null </dev/null | tail -1)
  echo "${off:-0} ${on:-0}"
}
# One vector row: ours (clipped, unclipped) against the peer's two figures.
vector_row() { # label clipped whole off on
  if [ "$(echo "$4 <= 0 || $5 <= 0" | bc -l)" = 1 ]; then
    printf '%s: ours %.1fms (unclipped %.1fms); the peer failed\n' "$1" "$2" "$3"
    return
  fi
  printf '%s vs QgsMapRendererSequentialJob: ours %.1fms (unclipped %.1fms) theirs %.1fms, antialiased %.1fms; ratio %.2f, %.2f\n' \
    "$1" "$2" "$3" "$4" "$5" "$(echo "$2 / $4" | bc -l)" "$(echo "$2 / $5" | bc -l)"
}
while read -r name left bottom right top; do
  read -r left bottom right top < <(square_view 1600 1329 "$left" "$bottom" "$right" "$top")
  read -r clipped whole < <(QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" draw "$polygons" \
    1600 1329 "$left" "$bottom" "$right" "$top" 2>/dev/null </dev/null)
  if [ "$peer_ready" = 1 ]; then
    read -r off on < <(peer_both "$polygons" 1600 1329 "$left" "$bottom" "$right" "$top")
    vector_row "polygons $name" "$clipped" "$whole" "$off" "$on"
  else
    printf 'polygons %s: ours %.1fms (unclipped %.1fms)\n' "$name" "$clipped" "$whole"
  fi
done <<<"$zoom_views"

# The other vector styles at the same size: the world filled by the field
# "c" in five classes, and its outlines as lines drawn dashed and as
# railways (a wide dark line under a white dashed one), each side with the
# same pens, fills and classes (the peer takes minutes over the railway
# world, which is left out). The line file is made from the world above.
lines=$work/lines.shp
QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" lines "$polygons" "$lines" 2>/dev/null
while read -r style file name left bottom right top; do
  case $file in polygons) file=$polygons ;; lines) file=$lines ;; esac
  read -r left bottom right top < <(square_view 1600 1329 "$left" "$bottom" "$right" "$top")
  # A file of BENCH_POLYGONS may lack the field "c" that the classes read.
  if ! read -r clipped whole < <(QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" "$style" "$file" \
    1600 1329 "$left" "$bottom" "$right" "$top" 2>/dev/null </dev/null); then
    printf '%s %s: ours failed\n' "$style" "$name"
    continue
  fi
  if [ "$peer_ready" = 1 ]; then
    read -r off on < <(peer_both "$file" 1600 1329 "$left" "$bottom" "$right" "$top" "$style")
    vector_row "$style $name" "$clipped" "$whole" "$off" "$on"
  else
    printf '%s %s: ours %.1fms (unclipped %.1fms)\n' "$style" "$name" "$clipped" "$whole"
  fi
done <<'VIEWS'
classified polygons world -180 -90 180 90
classified polygons Japan 128 24.6 146 39.6
classified polygons Kanto 138.7 35 140.7 36.5
classified polygons central-Tokyo 139.5 35.55 139.9 35.85
dashed lines world -180 -90 180 90
dashed lines Japan 128 24.6 146 39.6
dashed lines Kanto 138.7 35 140.7 36.5
dashed lines central-Tokyo 139.5 35.55 139.9 35.85
railway lines Japan 128 24.6 146 39.6
railway lines Kanto 138.7 35 140.7 36.5
railway lines central-Tokyo 139.5 35.55 139.9 35.85
VIEWS

# --- Large Shape sets: peak memory beside time, from GNU time.

# The .qix of 1 M points: the index alone against ogrinfo's CREATE SPATIAL
# INDEX, and the first opening of the layer (which builds it).
bench_qix() {
  local dir="$work/qix"
  mkdir -p "$dir/ours" "$dir/theirs"
  QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" points "$dir/ours/p.shp" 1000000 2>/dev/null
  cp "$dir/ours/p."* "$dir/theirs/"
  local os ok ts tk
  read -r os ok ts tk < <(duel : env QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" index \
    "$dir/ours/p.shp" -- ogrinfo -q -sql "CREATE SPATIAL INDEX ON p" "$dir/theirs/p.shp")
  duel_row '.qix 1M points vs ogrinfo CREATE SPATIAL INDEX' "$os" "$ok" "$ts" "$tk"
  # The opening of the layer with its index current, against ogrinfo's summary.
  read -r os ok ts tk < <(duel : env QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" open \
    "$dir/ours/p.shp" -- ogrinfo -q -so "$dir/theirs/p.shp" p)
  duel_row 'open of 1M points with a current .qix vs ogrinfo -so' "$os" "$ok" "$ts" "$tk"
  rm -f "$dir/ours/p.qix"
  read -r os ok < <(QT_QPA_PLATFORM=offscreen measured "$build/tests-bin/shape_draw_bench" open "$dir/ours/p.shp")
  printf 'first open of 1M points without .qix: ours %.2fs %dMB\n' "$os" "$((ok / 1024))"
  # 4 M points open within 4.5 GB of address space.
  QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" points "$dir/p4.shp" 4000000 2>/dev/null
  if (ulimit -v 4718592 && QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" open "$dir/p4.shp" \
    >/dev/null 2>&1); then
    echo 'open of 4M points under a 4.5 GB address limit: ok'
  else
    echo 'open of 4M points under a 4.5 GB address limit: FAILED'
  fi
  # The point layer's circles at four zooms from 1 M and 4 M points, ours
  # against the peer renderer (without and with antialiasing), each with its
  # peak memory.
  local file name left bottom right top times kb off on peer_kb
  for file in "$dir/ours/p.shp" "$dir/p4.shp"; do
    while read -r name left bottom right top; do
      read -r left bottom right top < <(square_view 1600 1329 "$left" "$bottom" "$right" "$top")
      times=$(QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$dir/time.txt" -f '%M' \
        "$build/tests-bin/shape_draw_bench" markers "$file" 1600 1329 "$left" "$bottom" "$right" "$top" \
        2>/dev/null </dev/null) || times="-1 -1"
      kb=$(tail -1 "$dir/time.txt")
      if [ "$peer_ready" != 1 ]; then
        printf 'points %s %s: ours %.1fms %dMB\n' "$(basename "$file")" "$name" "${times%% *}" "$((kb / 1024))"
        continue
      fi
      read -r off on < <(peer_both "$file" 1600 1329 "$left" "$bottom" "$right" "$top" markers)
      PEER_ANTIALIAS=0 QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$dir/time.txt" -f '%M' "$peer_python" \
        "$here/scripts/peer_render.py" "$file" 1600 1329 "$left" "$bottom" "$right" "$top" markers \
        >/dev/null 2>&1 </dev/null || true
      peer_kb=$(tail -1 "$dir/time.txt")
      [[ $peer_kb =~ ^[0-9]+$ ]] || peer_kb=1
      vector_row "points $(basename "$file") $name" "${times%% *}" "${times##* }" "$off" "$on"
      printf '  memory: ours %dMB theirs %dMB ratio %.2f\n' "$((kb / 1024))" "$((peer_kb / 1024))" \
        "$(echo "$kb / $peer_kb" | bc -l)"
    done <<<"$zoom_views"
  done
  # Mergeling: 64 files of 15,625 points into one with its index, against
  # ogrmerge.py writing one layer with its index.
  mkdir -p "$dir/merge"
  local i
  for i in $(seq 1 64); do
    QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" points "$dir/merge/p$i.shp" 15625 "$i" 2>/dev/null
  done
  merge_clean() { rm -f "$dir/ours_merged."* "$dir/theirs_merged."*; }
  read -r os ok ts tk < <(duel merge_clean "$build/tests-bin/merge_bench" "$dir/merge" "$dir/ours_merged.shp" \
    -- ogrmerge.py -q -single -f "ESRI Shapefile" -o "$dir/theirs_merged.shp" "$dir/merge/"*.shp \
    -lco SPATIAL_INDEX=YES)
  duel_row 'mergeling 64 x 15625 points vs ogrmerge.py -single' "$os" "$ok" "$ts" "$tk"
  # Pointforge's CSV page: 1 M "id,lon,lat" lines to points with their index,
  # against ogr2ogr with its index.
  python3 - "$dir/p.csv" <<'PY'
import random, sys
random.seed(76)
with open(sys.argv[1], "w") as f:
    f.write("id,lon,lat\n")
    for i in range(1000000):
        f.write("%d,%.6f,%.6f\n" % (i, random.uniform(128, 146), random.uniform(24.6, 39.6)))
PY
  csv_clean() { rm -f "$dir/ours_csv."* "$dir/theirs_csv."*; }
  read -r os ok ts tk < <(duel csv_clean "$build/tests-bin/pointforge_bench" "$dir/p.csv" "$dir/ours_csv.shp" \
    -- ogr2ogr -f "ESRI Shapefile" -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -lco SPATIAL_INDEX=YES \
    "$dir/theirs_csv.shp" "$dir/p.csv")
  duel_row 'pointforge CSV 1M points vs ogr2ogr' "$os" "$ok" "$ts" "$tk"
  rm -rf "$dir"
}
bench_qix

# A street view's time against the file's size: central Tokyo drawn from
# the 10 M-vertex world above and from one of 1 M vertices, in each style
# (the lines from each world's outlines).
small="$work/world1m.shp"
QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" make "$small" 1000000 2>/dev/null
QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" lines "$small" "$work/lines1m.shp" 2>/dev/null
read -r tokyo_view < <(square_view 1600 1329 139.5 35.55 139.9 35.85)
while read -r label style small_file large_file; do
  times=()
  for file in "$small_file" "$large_file"; do
    # shellcheck disable=SC2086 # the view's four numbers
    if read -r clipped whole < <(QT_QPA_PLATFORM=offscreen "$build/tests-bin/shape_draw_bench" "$style" "$file" \
      1600 1329 $tokyo_view 2>/dev/null </dev/null); then
      times+=("$clipped")
    else
      times+=(failed)
    fi
  done
  if [ "${times[0]}" = failed ] || [ "${times[1]}" = failed ]; then
    printf '%s central-Tokyo from 1M and 10M vertices: ours %s, %s\n' "$label" "${times[0]}" "${times[1]}"
  else
    printf '%s central-Tokyo from 1M and 10M vertices: ours %.1fms, %.1fms; growth %.2f\n' "$label" "${times[0]}" \
      "${times[1]}" "$(echo "${times[1]} / ${times[0]}" | bc -l)"
  fi
done <<FILES
polygons draw $small $polygons
classified classified $small $polygons
dashed dashed $work/lines1m.shp $lines
railway railway $work/lines1m.shp $lines
FILES

# GeoTIFF pictures over Japan drawn through the viewer's TIFF layer (which
# picks the pyramid level the view's scale calls for) against the peer
# renderer on the same file, size and extent, at four zooms whose boxes have
# the output's aspect, so that both sides draw square pixels. Three figures
# a side: the first draw of a fresh process, the draw after a pan by a tenth
# of the view (a new view), and the repeated view, ours from its window cache
# against the peer's through its cache of finished layer images. Each side
# runs three times, alternating, pinned to a core of its own; the best of
# each figure and the peak memory of the best first draw's run are printed.
bench_raster() {
  local dir="$work/raster" file name left bottom right top run kb
  local ours_first ours_pan ours_repeat ours_kb theirs_first theirs_pan theirs_repeat theirs_kb
  mkdir -p "$dir"
  convert -size 2000x2000 gradient:red-blue -swirl 180 -depth 8 "$dir/small.ppm"
  convert -size 2000x2000 plasma:fractal -seed 7 -colorspace gray -depth 16 "$dir/dem.pgm"
  local place=(-a_srs EPSG:4326 -a_ullr 122 46 154 20)
  gdal_translate -q -outsize 10000 10000 -r bilinear "${place[@]}" "$dir/small.ppm" "$dir/rgb_strips.tif"
  cp "$dir/rgb_strips.tif" "$dir/rgb_strips_overviews.tif"
  gdaladdo -q -r average "$dir/rgb_strips_overviews.tif" 2 4 8 16 32
  gdal_translate -q -co TILED=YES -co COMPRESS=DEFLATE "$dir/rgb_strips.tif" "$dir/rgb_tiles_deflate.tif"
  gdal_translate -q -co TILED=YES -co COMPRESS=JPEG "$dir/rgb_strips.tif" "$dir/rgb_tiles_jpeg.tif"
  gdal_translate -q -ot UInt16 -scale 0 65535 0 3500 -outsize 10000 10000 -r bilinear "${place[@]}" \
    "$dir/dem.pgm" "$dir/dem16_strips.tif"
  gdal_translate -q -co TILED=YES -co COMPRESS=DEFLATE "$dir/dem16_strips.tif" "$dir/dem16_tiles.tif"
  cp "$dir/dem16_tiles.tif" "$dir/dem16_tiles_overviews.tif"
  gdaladdo -q -r average "$dir/dem16_tiles_overviews.tif" 2 4 8 16 32
  gdal_translate -q -ot UInt16 -scale 0 65535 0 3500 -outsize 20000 20000 -r bilinear "${place[@]}" \
    -co TILED=YES -co COMPRESS=DEFLATE "$dir/dem.pgm" "$dir/dem16_20000_tiles.tif"
  local best='{ for (i = 1; i <= 3; ++i) if (NR == 1 || $i < b[i]) b[i] = $i; if (NR == 1 || $1 <= f) { f = $1; m = $4 } }
    END { if (NR) print b[1], b[2], b[3], m }'
  for file in rgb_strips rgb_strips_overviews rgb_tiles_deflate rgb_tiles_jpeg dem16_strips dem16_tiles \
    dem16_tiles_overviews dem16_20000_tiles; do
    while read -r name left bottom right top; do
      : >"$dir/ours.txt"
      : >"$dir/theirs.txt"
      for run in 1 2 3; do
        if QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$dir/time.txt" -f '%M' taskset -c "$ours_core" \
          "$build/tests-bin/tif_view_bench" "$dir/$file.tif" 1600 1330 "$left" "$bottom" "$right" "$top" \
          2>/dev/null </dev/null >"$dir/times.txt"; then
          echo "$(cat "$dir/times.txt") $(tail -1 "$dir/time.txt")" >>"$dir/ours.txt"
        fi
        if [ "$peer_ready" = 1 ] && QT_QPA_PLATFORM=offscreen /usr/bin/time -o "$dir/time.txt" -f '%M' taskset -c "$theirs_core" \
          "$peer_python" "$here/scripts/peer_raster.py" "$dir/$file.tif" 1600 1330 "$left" "$bottom" "$right" "$top" \
          2>/dev/null </dev/null >"$dir/times.txt"; then
          echo "$(tail -1 "$dir/times.txt") $(tail -1 "$dir/time.txt")" >>"$dir/theirs.txt"
        fi
      done
      if ! read -r ours_first ours_pan ours_repeat ours_kb < <(awk "$best" "$dir/ours.txt"); then
        printf 'raster %s %s: ours failed\n' "$file" "$name"
        continue
      fi
      if read -r theirs_first theirs_pan theirs_repeat theirs_kb < <(awk "$best" "$dir/theirs.txt"); then
        printf 'raster %s %s vs QgsMapRendererSequentialJob: first draw ours %.1fms theirs %.1fms ratio %.2f; pan ours %.1fms theirs %.1fms ratio %.2f; repeated view ours %.1fms theirs (cached) %.1fms ratio %.2f; memory ours %dMB theirs %dMB ratio %.2f\n' \
          "$file" "$name" "$ours_first" "$theirs_first" "$(echo "$ours_first / $theirs_first" | bc -l)" \
          "$ours_pan" "$theirs_pan" "$(echo "$ours_pan / $theirs_pan" | bc -l)" \
          "$ours_repeat" "$theirs_repeat" "$(echo "$ours_repeat / $theirs_repeat" | bc -l)" \
          "$((ours_kb / 1024))" "$((theirs_kb / 1024))" "$(echo "$ours_kb / $theirs_kb" | bc -l)"
      else
        printf 'raster %s %s: first draw ours %.1fms; pan ours %.1fms; repeated view ours %.1fms; memory ours %dMB\n' \
          "$file" "$name" "$ours_first" "$ours_pan" "$ours_repeat" "$((ours_kb / 1024))"
      fi
    done <<'VIEWS'
world 120 18.05 156 47.95
Japan 128 24.62 146 39.58
Kanto 138.7 34.91875 140.7 36.58125
central-Tokyo 139.5 35.53375 139.9 35.86625
VIEWS
  done
  rm -rf "$dir"
}
bench_raster

# Routecast's GPX to Shape (tracks and their points) and Attrsieve's
# statements, each at three sizes, against ogr2ogr doing the same.
bench_gpx_and_sql() {
  local dir="$work/gpxsql" n sql
  mkdir -p "$dir"
  python3 - "$dir" <<'PY'
import random, sys
random.seed(3)
names = ["東京都", "大阪府", "京都府", "北海道", "神奈川県", "愛知県"]
for n in (100000, 400000, 1600000):
    with open("%s/t%d.gpx" % (sys.argv[1], n), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1">\n')
        for t in range(4):
            f.write(" <trk><name>track %d</name><trkseg>\n" % t)
            for i in range(n // 4):
                f.write('  <trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>2024-05-01T%02d:%02d:%02dZ</time></trkpt>\n'
                        % (35 + random.random(), 139 + random.random(), random.uniform(0, 900), i // 3600 % 24, i // 60 % 60, i % 60))
            f.write(" </trkseg></trk>\n")
        f.write("</gpx>\n")
for n in (62500, 250000, 1000000):
    with open("%s/p%d.csv" % (sys.argv[1], n), "w") as f:
        f.write("x,y,code,name,val\n")
        for i in range(n):
            f.write("%.6f,%.6f,%d,%s%d,%.3f\n" % (random.uniform(128, 146), random.uniform(24.6, 39.6),
                    random.randint(0, 100000), random.choice(names), i % 100, random.uniform(0, 1000)))
PY
  gpx_clean() { rm -rf "$dir/ours_gpx" "$dir/theirs_gpx"; mkdir -p "$dir/ours_gpx"; }
  for n in 100000 400000 1600000; do
    read -r os ok ts tk < <(duel gpx_clean "$build/tests-bin/routecast_bench" "$dir/t$n.gpx" "$dir/ours_gpx/walk.shp" \
      -- ogr2ogr -f "ESRI Shapefile" "$dir/theirs_gpx" "$dir/t$n.gpx" tracks track_points)
    duel_row "routecast GPX $n points to Shape vs ogr2ogr" "$os" "$ok" "$ts" "$tk"
  done
  sql_clean() { rm -f "$dir/ours_sql."* "$dir/theirs_sql."*; }
  for n in 62500 250000 1000000; do
    ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP932 -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y \
      -oo AUTODETECT_TYPE=YES -oo KEEP_GEOM_COLUMNS=NO "$dir/p$n.shp" "$dir/p$n.csv"
    # SQLite's dialect is Attrsieve's: the same statement runs on both sides.
    for sql in "WHERE val > 500 ORDER BY code" "WHERE name LIKE '%東京%'"; do
      read -r os ok ts tk < <(duel sql_clean "$build/tests-bin/attrsieve_bench" "$dir/p$n.shp" "SELECT * FROM p$n $sql" "$dir/ours_sql.shp" \
        -- ogr2ogr -sql "SELECT * FROM p$n $sql" "$dir/theirs_sql.shp" "$dir/p$n.shp")
      duel_row "attrsieve $n records $sql vs ogr2ogr -sql" "$os" "$ok" "$ts" "$tk"
      read -r os ok ts tk < <(duel sql_clean "$build/tests-bin/attrsieve_bench" "$dir/p$n.shp" "SELECT * FROM p$n $sql" "$dir/ours_sql.shp" \
        -- ogr2ogr -dialect SQLite -sql "SELECT * FROM p$n $sql" "$dir/theirs_sql.shp" "$dir/p$n.shp")
      duel_row "attrsieve $n records $sql vs ogr2ogr -dialect SQLite" "$os" "$ok" "$ts" "$tk"
    done
  done
  rm -rf "$dir"
}
bench_gpx_and_sql
