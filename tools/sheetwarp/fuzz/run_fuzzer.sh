#!/usr/bin/env bash
# Runs the sheet list fuzz target for a few seconds from a seed list in the
# index files' layout. Usage: run_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/sheet-list"
corpus="$build/fuzz-corpus/sheet-list"
if [ ! -f "$seeds/kanri50" ]; then
  mkdir -p "$seeds"
  fields=()
  for i in $(seq 0 79); do fields[i]=0; done
  fields[0]=533946; fields[1]=name
  corners=(35 50 0 139 45 0 35 40 0 139 45 0 35 40 0 140 0 0 35 50 0 140 0 0)
  for i in "${!corners[@]}"; do fields[11 + i]=${corners[i]}; done
  pixels=(50 40 50 259 349 259 349 40)
  for i in "${!pixels[@]}"; do fields[43 + i]=${pixels[i]}; done
  fields[51]=1; fields[53]=1
  # First byte: index kind 2, scale 50.
  { printf '\x08'; (IFS=,; echo "${fields[*]}"); echo "a,,b"; echo "a,b,"; } >"$seeds/kanri50"
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_sheet_list "the sheet list reader" "$seconds" "$corpus" "$seeds"
