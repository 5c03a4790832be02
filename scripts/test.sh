#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; prints CTest's summary.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$here/build" --output-on-failure -j "$(nproc)" "$@"
