#!/usr/bin/env bash
# Runs the Shape job's fuzz target for a few seconds from a seed made by
# ogr2ogr. Usage: run_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/reprojector_shape"
corpus="$build/fuzz-corpus/reprojector_shape"
mkdir -p "$seeds" "$corpus"
if [ ! -f "$seeds/lines.bin" ]; then
  work=$(mktemp -d)
  printf '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"N":1},"geometry":{"type":"LineString","coordinates":[[139.7,35.6],[139.8,35.7]]}},{"type":"Feature","properties":{"N":2},"geometry":{"type":"Polygon","coordinates":[[[139.6,35.6],[139.7,35.6],[139.7,35.7],[139.6,35.6]]]}}]}' >"$work/in.geojson"
  ogr2ogr -f "ESRI Shapefile" "$work/lines.shp" "$work/in.geojson" -nlt GEOMETRY 2>/dev/null ||
    ogr2ogr -f "ESRI Shapefile" "$work/lines.shp" "$work/in.geojson"
  shp=$(ls "$work"/*.shp | head -1)
  size=$(stat -c %s "$shp")
  python3 -c "import struct,sys; sys.stdout.buffer.write(struct.pack('<I', $size))" >"$seeds/lines.bin"
  cat "$shp" "${shp%.shp}.shx" >>"$seeds/lines.bin"
  rm -rf "$work"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_reprojector_shape "the Shape job" "$seconds" "$corpus" "$seeds"
