#!/usr/bin/env bash
# Runs the movie route readers' fuzz target for a few seconds from seeds made
# here: a timed GPX, an NMEA log and a small Shape line set.
# Usage: run_map_move_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/map_move"
corpus="$build/fuzz-corpus/map_move"
mkdir -p "$seeds" "$corpus"
{ printf '\000'; cat "$here/../../gpx/tests/data/tracks.gpx"; } >"$seeds/track.gpx"
printf '\001$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n$GPRMC,143000.00,A,3540.8742,N,13946.0275,E,0.5,54.7,150812,,,A*66\r\n' >"$seeds/fix.log"
if command -v shpcreate >/dev/null; then
  tmp=$(mktemp -d)
  shpcreate "$tmp/r" arc && shpadd "$tmp/r" 0 0 10 0 10 10 && shpadd "$tmp/r" 20 10 30 10
  shp=$(stat -c %s "$tmp/r.shp")
  split=$(( shp / 4 ))
  { printf '\002'; printf "\\$(printf '%03o' "$split")"; cat "$tmp/r.shp" "$tmp/r.shx"; } >"$seeds/line.shp"
  rm -rf "$tmp"
fi
. "$here/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_map_move_route "the movie route readers" "$seconds" "$corpus" "$seeds" -max_len=1048576
