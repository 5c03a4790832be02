#!/usr/bin/env bash
# Runs the NMEA reader's fuzz target for a few seconds from a few seed logs.
# Usage: run_nmea_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/nmea"
corpus="$build/fuzz-corpus/nmea"
mkdir -p "$seeds" "$corpus"
printf '$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n$GPRMC,143000.00,A,3540.8742,N,13946.0275,E,0.5,54.7,150812,,,A*66\r\n' >"$seeds/fix.nmea"
printf '$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\n$GPGSV,2,1,08,01,40,083,46\n$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\n$GPGGA,99' >"$seeds/other.nmea"
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_nmea_parser "the NMEA reader" "$seconds" "$corpus" "$seeds"
