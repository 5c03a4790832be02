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
cmake --build "$asan" --target diblib_tests conversion_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$asan/tests-bin/diblib_tests" --gtest_brief=1 \
  --gtest_filter='*Truncated*:*Refuse*:*Outside*:*Across*'
# The point text files of the datum tools, likewise.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$asan/tests-bin/conversion_tests" --gtest_brief=1 --gtest_filter='PointTextFile.*Truncated*:PointTextFile.*Refuse*'

# Each reader's libFuzzer target, a few seconds apiece (clang, same sanitizers).
fuzz="$here/build-fuzz"
if [ ! -f "$fuzz/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCHARTWISE_ASAN=ON -DCHARTWISE_FUZZ=ON >/dev/null
fi
cmake --build "$fuzz" --target diblib_fuzzers conversion_fuzzers
"$here/DibLib/fuzz/run_fuzzers.sh" "$fuzz" 3
"$here/tools/conversion/fuzz/run_fuzzers.sh" "$fuzz" 3
# The work file's encoding and parsing, seeded with a UTF-8 and an undeclared CP932 map.
cmake --build "$fuzz" --target work_file_text_fuzz
works="$fuzz/fuzz-corpus/work_file"
mkdir -p "$works"
cp "$here/viewer/workspace/tests/data/work_file/round_trip.xml" "$works/utf8.xml"
sed 's/ encoding="UTF-8"//' "$works/utf8.xml" | iconv -f UTF-8 -t CP932 >"$works/cp932.xml"
"$fuzz/fuzz/work_file_text_fuzz" -max_total_time=3 "$works"

ctest --test-dir "$here/build" --output-on-failure -j "$(nproc)" "$@"
