#!/usr/bin/env bash
# Runs the icon and program-file readers' fuzz target for a few seconds, from
# seed files made by independent tools. Usage: run_icon_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
seeds="$build/fuzz-seeds/icon"
corpus="$build/fuzz-corpus/icon"

if [ ! -f "$seeds/module.dll" ]; then
  mkdir -p "$seeds"
  python3 "$here/../data/make_icon_module.py" "$seeds/module.dll"
  convert -size 16x16 xc:red "PNG32:$seeds/red.png"
  convert -size 32x32 gradient:blue-yellow -colors 16 "PNG8:$seeds/palette.png"
  # A PNG stored as such and a palette image stored as a bitmap with its mask.
  icotool -c -o "$seeds/mixed.ico" -r "$seeds/red.png" "$seeds/palette.png"
  icotool -c -o "$seeds/cursor.cur" --cursor --hotspot-x=3 --hotspot-y=5 "$seeds/palette.png"
  rm "$seeds/red.png" "$seeds/palette.png"
fi

. "$(dirname "${BASH_SOURCE[0]}")/../../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" icon_parser_fuzz "the icon and program-file readers" "$seconds" "$corpus" "$seeds"
