#!/usr/bin/env bash
# Runs the Shape reader's fuzz target for a few seconds from data sets made
# by shapelib's own tools, one seed per layer kind, joined as the target
# splits them. Usage: run_shape_layer_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/shape_layer"
corpus="$build/fuzz-corpus/shape_layer"
work="$build/fuzz-seeds/shape_layer-sets"
if [ ! -f "$seeds/text" ]; then
  mkdir -p "$seeds" "$work"
  (cd "$work"
    shpcreate pt point && shpadd pt 139.5 35.5 && shpadd pt 140 36
    dbfcreate pt -s NAME 12 -n CODE 6 0 -s zqfont 40 && dbfadd pt abc 1 "MS Gothic,12,0,400" && dbfadd pt "" 2 ""
    shpcreate ln arc && shpadd ln 0 0 10 10 20 0 + 5 5 6 6
    dbfcreate ln -n ID 4 0 && dbfadd ln 1
    shpcreate pg polygon && shpadd pg 0 0 0 10 10 10 10 0 0 0 + 2 2 4 2 4 4 2 2
    dbfcreate pg -n AREA 10 3 && dbfadd pg 100.5
    shptreedump -maxdepth 4 -o pg.qix pg >/dev/null 2>&1 || true) >/dev/null
  join() { # kind byte, data set
    { printf "$1"; cat "$work/$2.shp"; printf '\n#part#\n'; cat "$work/$2.shx"; printf '\n#part#\n'
      cat "$work/$2.dbf"; if [ -f "$work/$2.qix" ]; then printf '\n#part#\n'; cat "$work/$2.qix"; fi; }
  }
  join '\x00' pt >"$seeds/point"
  join '\x01' ln >"$seeds/polyline"
  join '\x02' pg >"$seeds/polygon"
  join '\x83' pt >"$seeds/text"
  rm -rf "$work"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" shape_layer_fuzz "the Shape layers' reading" "$seconds" "$corpus" "$seeds"
