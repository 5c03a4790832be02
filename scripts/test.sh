#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; prints CTest's summary.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# The image readers take their sizes from outside files: their robustness
# tests (truncated and malformed input) also run under AddressSanitizer, in a
# second incremental build of the readers' tests only.
asan="$here/build-asan"
if [ ! -f "$asan/build.ninja" ]; then
  cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHARTWISE_ASAN=ON >/dev/null
fi
cmake --build "$asan" --target diblib_tests conversion_tests style_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$asan/tests-bin/diblib_tests" --gtest_brief=1 \
  --gtest_filter='*Truncated*:*Refuse*:*Outside*:*Across*'
# The point text files of the datum tools, likewise.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$asan/tests-bin/conversion_tests" --gtest_brief=1 --gtest_filter='PointTextFile.*Truncated*:PointTextFile.*Refuse*'
# The icon files and program files of the point symbols likewise.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$asan/tests-bin/style_tests" --gtest_brief=1 \
  --gtest_filter='IconFixtures.Damaged*:CIconModule.*'

# Each reader's libFuzzer target, a few seconds apiece (clang, same sanitizers).
fuzz="$here/build-fuzz"
if [ ! -f "$fuzz/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCHARTWISE_ASAN=ON -DCHARTWISE_FUZZ=ON >/dev/null
fi
cmake --build "$fuzz" --target diblib_fuzzers conversion_fuzzers icon_parser_fuzz
"$here/DibLib/fuzz/run_fuzzers.sh" "$fuzz" 3
"$here/tools/conversion/fuzz/run_fuzzers.sh" "$fuzz" 3
"$here/viewer/style/tests/fuzz/run_icon_fuzzer.sh" "$fuzz" 3

ctest --test-dir "$here/build" --output-on-failure -j "$(nproc)" "$@"
