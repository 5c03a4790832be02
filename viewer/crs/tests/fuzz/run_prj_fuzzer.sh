#!/usr/bin/env bash
# Runs the .prj fuzz target for a few seconds from coordinate systems in the
# ESRI WKT form of .prj files and the OGC form, written by gdalsrsinfo, and
# a PROJ text.
# Usage: run_prj_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/prj"
corpus="$build/fuzz-corpus/prj"
if [ ! -f "$seeds/proj4.prj" ]; then
  mkdir -p "$seeds"
  for epsg in 4612 2451 3857; do
    gdalsrsinfo -o wkt_esri --single-line "EPSG:$epsg" >"$seeds/esri$epsg.prj"
  done
  gdalsrsinfo -o wkt1 "EPSG:6677" >"$seeds/ogc6677.prj"
  printf '+proj=utm +zone=54 +ellps=GRS80 +units=m +no_defs\n' >"$seeds/proj4.prj"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" prj_fuzz "the .prj reading" "$seconds" "$corpus" "$seeds"
