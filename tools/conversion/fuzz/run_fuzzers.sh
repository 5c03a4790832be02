#!/usr/bin/env bash
# Runs the conversion readers' fuzz targets for a few seconds each, from a
# few seed files written here. Usage: run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/conversion"
corpus="$build/fuzz-corpus/conversion"
mkdir -p "$seeds"/{point_text,par,world_file}

# Point text: the first byte chooses mode, packed form and datum pair.
printf '\x08# \x83\x5c\x83\x74\r\n360613.58925,1400516.27815,\x96\xbc\x91\x4f\r\n3606,14\r\n' >"$seeds/point_text/packed.txt"
printf '\x06 -230000.236, -82919.3 ,name\r\n1,2,3,4,5,6,7,8,9,10,11\r\n' >"$seeds/point_text/plane.txt"
printf '\x10\xef\xbb\xbf36.1,140.08\r\n35.5,139.5,\xe5\x90\x8d\n' >"$seeds/point_text/bom.txt"
printf 'JGD2000 grid test Ver.1.0.0\r\nMeshCode   dB(sec)   dL(sec)\r\n54401027  12.00000 -12.00000\r\n54401028  12.00000 -12.00000\r\n54401037  12.00000 -12.00000\r\n54401038  12.00000 -12.00000\r\n' >"$seeds/par/grid.par"
# World files: the first byte chooses a world file (odd) or a GeoTIFF (even).
printf '\x012\n0\n0\n-2\n-11999\n-34001\n' >"$seeds/world_file/world.bin"
if [ ! -f "$seeds/world_file/tie.bin" ]; then
  printf 'P6\n4 3\n255\n' >"$seeds/src.ppm"
  head -c 36 /dev/urandom >>"$seeds/src.ppm"
  gdal_translate -q -a_srs EPSG:6677 -a_ullr -12000 -34000 -11996 -34003 -mo AREA_OR_POINT=Point \
    "$seeds/src.ppm" "$seeds/tie.tif"
  { printf '\x00'; cat "$seeds/tie.tif"; } >"$seeds/world_file/tie.bin"
  rm "$seeds/src.ppm" "$seeds/tie.tif"
fi

. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
for reader in point_text par world_file; do
  run_fuzz_target "$build" "fuzz_$reader" "the $reader reader" "$seconds" "$corpus/$reader" "$seeds/$reader"
done
