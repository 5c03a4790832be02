#!/usr/bin/env bash
# Runs one of the fuzz targets of Pointforge's GPS and photo readers for a
# few seconds from a few seed files; the reader is named by the link the
# script is run through (run_pointforge_nmea_fuzzer.sh, ..._gpx_..., ..._jpeg_...,
# ..._dbf_..., ..._mesh_...).
# Usage: run_pointforge_<reader>_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
reader=$(basename "$0" .sh)
reader=${reader#run_pointforge_}
reader=${reader%_fuzzer}
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/pointforge_$reader"
corpus="$build/fuzz-corpus/pointforge_$reader"
mkdir -p "$seeds" "$corpus"
options=()
case $reader in
nmea)
  printf '$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n$GPRMC,143000.00,A,3540.8742,N,13946.0275,E,0.5,54.7,150812,,,A*66\r\n$GPGGA,143001.00,3540.8800,N,13946.0400,E,1,08,0.9,1234.56,M,39.4,M,,*6C\r\n' >"$seeds/fix.log"
  printf '$GPRMC,233000,A,3540.8000,N,13946.0000,E,0.0,0.0,150812,,,A\n$GPGGA,010000,,,,,0,00,99.9,,M,,M,,\n$GNGGA,1' >"$seeds/odd.log"
  label="Pointforge's NMEA log reading" ;;
gpx)
  printf '<?xml version="1.0"?>\n<gpx xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg><trkpt lat="35.5" lon="139.5"><ele>1</ele><time>2012-08-15T14:59:30.5+09:00</time></trkpt><trkpt lat="x"><time>bad</time></trkpt></trkseg><trkseg/></trk></gpx>' >"$seeds/track.gpx"
  printf '<gpx><trk/><trk><trkseg><trkpt lon="1e308" lat="-1e308"><time>9999-12-31T23:59:59-23:59</time></trkpt></trkseg></trk></gpx>' >"$seeds/odd.gpx"
  label="Pointforge's GPX reading"
  options=(-max_len=1048576) ;;
jpeg)
  # A tagged photo when the tools are there, a bare marker skeleton always.
  if command -v convert >/dev/null && command -v exiftool >/dev/null; then
    convert -size 16x12 xc:gray "$seeds/photo.jpg"
    exiftool -q -q -overwrite_original -GPSLatitude="35 40 52.34" -GPSLatitudeRef=N -GPSLongitude="139 46 1.5" \
      -GPSLongitudeRef=E -Make=M -ExposureTime=0.004 "$seeds/photo.jpg" || true
  fi
  printf '\xff\xd8\xff\xdb\x00\x43\x00\x10\x0b\x0c\xff\xc0\x00\x0b\x08\x00\x30\x00\x40\x01\x01\x11\x00\xff\xda' >"$seeds/bare.jpg"
  label="Pointforge's photo reading" ;;
dbf)
  # Tables by shapelib's own tool: coordinates in both forms, a text field.
  if [ ! -f "$seeds/xy.dbf" ]; then
    (cd "$seeds" && dbfcreate xy -n X 14 6 -n Y 14 6 -s NAME 10 >/dev/null \
      && dbfadd xy 139.461234 35.405512 abc >/dev/null && dbfadd xy -1e20 "" "" >/dev/null \
      && dbfcreate dms -s LON 12 -s LAT 12 >/dev/null && dbfadd dms 1394601.5 354052.3 >/dev/null)
  fi
  label="Pointforge's table reading" ;;
mesh)
  printf '5339\n533946\n 5339-46 \r\n53_39\nN35E139\n99\n\n-1\n9999999999\n' >"$seeds/codes.txt"
  printf '5339\r\n4\xe3\x83\xa1\n' >"$seeds/odd.txt"
  label="Pointforge's mesh code list reading" ;;
*)
  echo "unknown reader $reader" >&2
  exit 2 ;;
esac
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" "fuzz_pointforge_$reader" "$label" "$seconds" "$corpus" "$seeds" ${options[@]+"${options[@]}"}
