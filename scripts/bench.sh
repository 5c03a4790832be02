#!/usr/bin/env bash
# Speed comparisons with peer tools, one run each; prints each ratio
# ours/theirs. CI does not run this. Usage: bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake --build "$build" --target datatools_tests >/dev/null

"$build/tests-bin/datatools_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='GmlFeatureConverterBench.*' | grep -E "ratio|FAILED" || true
