#!/usr/bin/env bash
# Runs the Shape record header reader's fuzz target for a few seconds from
# small Shape sets made by shapelib's tools.
# Usage: run_shape_boxes_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/shape-boxes"
corpus="$build/fuzz-corpus/shape-boxes"
mkdir -p "$seeds" "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A seed is the .shx length in two bytes, the .shx, then the .shp.
seed() { # name
  local shx=$work/$1.shx
  local n
  n=$(stat -c %s "$shx")
  { printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"; cat "$shx" "$work/$1.shp"; } >"$seeds/$1"
}
shpcreate "$work/pt" point >/dev/null
for i in 1 2 3 4 5; do shpadd "$work/pt" "$i" "$((i * 2))" >/dev/null; done
seed pt
shpcreate "$work/pg" polygon >/dev/null
shpadd "$work/pg" 0 0 10 0 10 10 0 10 0 0 >/dev/null
shpadd "$work/pg" 5 5 15 5 15 15 5 15 5 5 >/dev/null
seed pg
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_shape_boxes "the Shape record header reader" "$seconds" "$corpus" "$seeds"
