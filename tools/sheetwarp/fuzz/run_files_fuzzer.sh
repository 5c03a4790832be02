#!/usr/bin/env bash
# Runs the fuzz target of Sheetwarp's own text files for a few seconds from
# seeds of each kind. Usage: run_files_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/sheetwarp-files"
corpus="$build/fuzz-corpus/sheetwarp-files"
if [ ! -f "$seeds/settings" ]; then
  mkdir -p "$seeds"
  # First byte: 0 settings, 1 batch list, 2 and 3 index files.
  { printf '\x00'; printf 'Sheetwarp Initial Set\nKanriFileName,/d/KANRI2K.CSV\nDestMap,50\nDestImgRate,80\n'
    printf 'SrcMapSpace,75,75,75,75\nDestColor,1\nDestColorNo,24\nDestFileType,2\nDestGeoPrj,0\nDestSysPrj,1\n'
    printf 'DestZone,54\nOrgPal,0xffffff,0xff00,0xffff,0xffff00,0x80,0xff0000,0x808080,0xffffff,0\n'
    printf 'UserPal,0xffffff\nBKPal,0x\n'; } >"$seeds/settings"
  { printf '\x01'; printf '/d/KANRI2K.CSV,/out\n/e/KANRI.CSV\nxx\n'; } >"$seeds/batch"
  { printf '\x02'; printf 'a,b,c,d,e,\x96\x6b\x95\xfb\x8e\x6c\x93\x87\xcc\xd7\xb8\xde\n0533946,\x93\x8c\x8b\x9e\n533944\n'; } >"$seeds/index50"
  { printf '\x03'; printf 'h\n5339,a,b,c,name\n\n5440\n'; } >"$seeds/index200"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_sheetwarp_files "Sheetwarp's text files" "$seconds" "$corpus" "$seeds"
