#!/usr/bin/env bash
# Runs Routecast's GPX fuzz target for a few seconds from a few seed files.
# Usage: run_routecast_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/routecast_gpx"
corpus="$build/fuzz-corpus/routecast_gpx"
mkdir -p "$seeds" "$corpus"
printf '<?xml version="1.0"?>\n<gpx xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg><trkpt lat="35.5" lon="139.5"><ele>1</ele><time>2012-08-15T00:00:00Z</time></trkpt><trkpt lat="x"/></trkseg><trkseg/></trk></gpx>' >"$seeds/track.gpx"
printf '<gpx><trk><name>a</name><trkseg><trkpt lon="1e308" lat="-1e308"><time>\x93\x8c</time></trkpt></trkseg></trk><trk/></gpx>' >"$seeds/odd.gpx"

. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_routecast_gpx "Routecast's GPX reading" "$seconds" "$corpus" "$seeds" -max_len=1048576
