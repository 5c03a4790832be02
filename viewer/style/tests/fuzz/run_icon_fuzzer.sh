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

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$corpus"
echo "fuzzing the icon and program-file readers for ${seconds}s"
log="$build/fuzz-icon.log"
if ! "$build/fuzz/icon_parser_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-icon-" "$corpus" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "the icon fuzz target failed; the input is kept beside $log" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units" "$log" || true
