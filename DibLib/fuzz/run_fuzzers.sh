#!/usr/bin/env bash
# Runs every image reader's fuzz target for a few seconds, from seed files
# made by independent tools. Usage: run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds"
corpus="$build/fuzz-corpus"

if [ ! -f "$seeds/tiff/directory_chain.tif" ]; then
  mkdir -p "$seeds"/{bmp,pnm,tga,iff,tim,png,jpeg,tiff,gif}
  src="$seeds/src.ppm"
  # 6 x 4 pixels of distinct colours.
  printf 'P6\n6 4\n255\n' >"$src"
  for i in $(seq 0 23); do printf "\\x$(printf %02x $((i * 11)))\\x$(printf %02x $((255 - i * 9)))\\x$(printf %02x $((i * 37 % 256)))"; done >>"$src"
  ppmtobmp -bpp 24 "$src" >"$seeds/bmp/rgb.bmp" 2>/dev/null
  convert "$src" -type Palette -compress RLE "BMP3:$seeds/bmp/rle8.bmp"
  cp "$src" "$seeds/pnm/binary.ppm"
  pnmtoplainpnm "$src" >"$seeds/pnm/text.ppm" 2>/dev/null
  ppmtopgm "$src" >"$seeds/pnm/grey.pgm" 2>/dev/null
  ppmtotga -rgb "$src" >"$seeds/tga/rle.tga" 2>/dev/null
  ppmtotga -cmap -norle "$src" >"$seeds/tga/mapped.tga" 2>/dev/null
  ppmtoilbm "$src" >"$seeds/iff/packed.iff" 2>/dev/null
  ppmtoilbm -24force "$src" >"$seeds/iff/deep.iff" 2>/dev/null
  # A 4-bit TIM with a 16-entry table, 2 units x 2 rows.
  printf '\x10\x00\x00\x00\x08\x00\x00\x00\x2c\x00\x00\x00\x00\x00\x00\x00\x10\x00\x01\x00' >"$seeds/tim/clut.tim"
  for i in $(seq 1 16); do printf '\x1f\x7c'; done >>"$seeds/tim/clut.tim"
  printf '\x14\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x12\x34\x56\x78\x9a\xbc\xde\xf0' >>"$seeds/tim/clut.tim"
  convert "$src" "PNG24:$seeds/png/rgb.png"
  convert "$src" -colors 4 "PNG8:$seeds/png/palette.png"
  convert "$src" -interlace PNG "PNG24:$seeds/png/interlaced.png"
  convert "$src" "$seeds/jpeg/rgb.jpg"
  convert "$src" -interlace JPEG "$seeds/jpeg/progressive.jpg"
  convert "$src" -compress lzw "$seeds/tiff/lzw.tif"
  tiffcp -t -w 16 -l 16 -c zip "$seeds/tiff/lzw.tif" "$seeds/tiff/tiles.tif"
  convert "$src" -colors 8 -type Palette "$seeds/tiff/palette.tif"
  tiffcp -p separate "$seeds/tiff/lzw.tif" "$seeds/tiff/separate.tif"
  convert "$src" -colorspace CMYK "$seeds/tiff/cmyk.tif"
  convert "$src" "$seeds/gif/plain.gif"
  convert "$src" -interlace GIF "$seeds/gif/interlaced.gif"
  # A 1 x 1 frame on a screen far larger than it.
  printf 'GIF89a\x40\x9c\x40\x9c\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b' >"$seeds/gif/big_screen.gif"
  rm "$src"
  python3 "$(dirname "${BASH_SOURCE[0]}")/make_hostile_seeds.py" "$seeds"
fi

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/fuzz_target.sh"
for reader in bmp pnm tga iff tim png jpeg tiff gif; do
  # Inputs up to 1 MB: a picture's claims only show against data of some size.
  run_fuzz_target "$build" "fuzz_$reader" "the $reader reader" "$seconds" "$corpus/$reader" "$seeds/$reader" \
    -max_len=1048576
done
