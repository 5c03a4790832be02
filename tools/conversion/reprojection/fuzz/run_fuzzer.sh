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
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
log="$build/fuzz-reprojector_shape.log"
echo "fuzzing the Shape job for ${seconds}s"
if ! "$build/fuzz/fuzz_reprojector_shape" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-reprojector_shape-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the Shape job fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
