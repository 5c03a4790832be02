#!/usr/bin/env bash
# Speed comparisons with peer tools: each section prints the ratio of our
# time to theirs from one run (below 1.0 means we are faster). CI does not
# run it. Usage: scripts/bench.sh [build-dir]   (default: build)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Seconds taken by a command (its output discarded).
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

ratio() { # name ours theirs
  printf '%-40s ours %8.2fs  theirs %8.2fs  ratio %.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"
}

# --- Overlay engine: intersect and erase against ogr_layer_algebra.py ---
bench_overlay() {
  local ours="$BUILD/tests-bin/overlay_bench"
  [ -x "$ours" ] || ninja -C "$BUILD" -j4 overlay_bench >/dev/null
  local dir="$WORK/overlay"
  mkdir -p "$dir"
  # A 100 x 100 grid of unit squares and a 30 x 30 grid of 3.3-unit squares.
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
  for name in grid coarse; do
    ogr2ogr -f "ESRI Shapefile" "$dir/$name.shp" "$dir/$name.csv" -oo GEOM_POSSIBLE_NAMES=WKT \
      -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES -a_srs EPSG:6677
  done
  local op gdal t_ours t_theirs
  for op in intersect erase; do
    case $op in intersect) gdal=Intersection ;; erase) gdal=Erase ;; esac
    t_ours=$(seconds "$ours" "$op" "$dir/grid.shp" "$dir/coarse.shp" "$dir/ours_$op.shp")
    t_theirs=$(seconds ogr_layer_algebra.py "$gdal" -input_ds "$dir/grid.shp" -method_ds "$dir/coarse.shp" \
      -output_ds "$dir/theirs_$op.gpkg" -output_lyr r -f GPKG -nlt GEOMETRY -q)
    ratio "overlay $op (ogr_layer_algebra.py)" "$t_ours" "$t_theirs"
  done
}

bench_overlay
