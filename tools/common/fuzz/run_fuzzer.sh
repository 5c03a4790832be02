#!/usr/bin/env bash
# Runs the zip extraction's fuzz target for a few seconds from seed archives
# made by python3's zipfile. Usage: run_fuzzer.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
seconds=${2:-3}
seeds="$build/fuzz-seeds/zip"
corpus="$build/fuzz-corpus/zip"
[ -d "$seeds" ] || python3 "$here/make_zip_seeds.py" "$seeds"

. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/fuzz_target.sh"
run_fuzz_target "$build" fuzz_zip_extract "the zip extraction" "$seconds" "$corpus" "$seeds" -max_len=65536
