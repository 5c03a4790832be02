#!/usr/bin/env bash
# Runs the map-definition ini file's fuzz target for a few seconds from a
# CP932 and a UTF-8 seed. Usage: run_map_ini_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/map_ini"
corpus="$build/fuzz-corpus/map_ini"
mkdir -p "$seeds"
printf '[GSIMap]\r\nURL=https://example.invalid/{z}/{x}/{y}.png\r\nSavePath="C:\\Map\\\x92\x6e\x90\x7d"\r\nFileType=png\r\nViewCenterX=139.750000\r\nViewCenterY=35.680000\r\nImageWidth=256\r\nImageHeight=256\r\nEPSGCode=3857\r\nBlock=0102030406\r\n\r\n[ OSM ]\r\n ; note\r\nurl = x \r\n' >"$seeds/cp932.ini"
printf '\xef\xbb\xbf[GSIOrt]\nSavePath=\xe5\x9c\xb0\xe5\x9b\xb3\nViewCenterX=-1e400\nImageWidth=-2147483648\n[\n=\n[x]\nEPSGCode=99999999999\n' >"$seeds/utf8.ini"
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" map_ini_fuzz "the map-definition ini file" "$seconds" "$corpus" "$seeds"
