#!/usr/bin/env bash
# Configures small trees with the project's layer check and expects each
# fault to stop the configure step with its own message, and the sound tree
# to configure. Usage: layer_check_test.sh <source top>
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree of three shared folder libraries (low ← mid ← high), a library in
# each program's tree (tools/tl, viewer/vl, both on low) and a dialog library
# in apps/, as the project lays them out; each case then adds one fault.
make_tree() {
  local root=$1
  mkdir -p "$root"/{cmake,low,mid,high,side,tools/tl,viewer/vl,apps/tool}
  cp "$top/cmake/Chartwise.cmake" "$root/cmake/"
  cat >"$root/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(layers CXX)
include(cmake/Chartwise.cmake)
foreach(dir IN ITEMS low mid high side tools/tl viewer/vl apps)
  add_subdirectory(${dir})
endforeach()
chartwise_check_layers()
CMAKE
  echo 'chartwise_library(low)' >"$root/low/CMakeLists.txt"
  echo 'chartwise_library(mid LINKS low)' >"$root/mid/CMakeLists.txt"
  echo 'chartwise_library(high LINKS mid)' >"$root/high/CMakeLists.txt"
  echo 'chartwise_library(side LINKS low)' >"$root/side/CMakeLists.txt"
  echo 'chartwise_library(tl LINKS low)' >"$root/tools/tl/CMakeLists.txt"
  echo 'chartwise_library(vl LINKS low)' >"$root/viewer/vl/CMakeLists.txt"
  echo 'int Side() { return 2; }' >"$root/side/side.cpp"
  echo 'int Tl() { return 3; }' >"$root/tools/tl/tl.cpp"
  echo 'int Vl() { return 4; }' >"$root/viewer/vl/vl.cpp"
  cat >"$root/apps/CMakeLists.txt" <<'CMAKE'
add_library(tool_ui STATIC tool/tool_dlg.cpp tool/tool_dlg.h)
target_link_libraries(tool_ui PUBLIC high)
CMAKE
  echo 'int Low();' >"$root/low/low.h"
  echo '#include "low/low.h"
int Low() { return 1; }' >"$root/low/low.cpp"
  echo '#include "low/low.h"
int Mid();' >"$root/mid/mid.h"
  echo '#include "mid/mid.h"
int Mid() { return Low(); }' >"$root/mid/mid.cpp"
  echo '#include <mid/mid.h>
int High();' >"$root/high/high.h"
  echo '#include "high.h"
int High() { return Mid(); }' >"$root/high/high.cpp"
  echo '#include "high/high.h"
int Tool();' >"$root/apps/tool/tool_dlg.h"
  echo '#include "apps/tool/tool_dlg.h"
int Tool() { return High(); }' >"$root/apps/tool/tool_dlg.cpp"
}

failures=0
# name | file to write | its text | expected message ("" = configures)
check() {
  local name=$1 file=$2 text=$3 expected=$4
  local root="$work/$name"
  make_tree "$root"
  if [ -n "$file" ]; then
    mkdir -p "$(dirname "$root/$file")"
    printf '%s\n' "$text" >>"$root/$file"
  fi
  local log="$root.log"
  if cmake -S "$root" -B "$root/build" -G Ninja >"$log" 2>&1; then
    if [ -n "$expected" ]; then
      echo "FAIL $name: configured, expected \"$expected\"" >&2
      failures=$((failures + 1))
    fi
  elif [ -z "$expected" ]; then
    echo "FAIL $name: did not configure:" >&2
    tail -n 20 "$log" >&2
    failures=$((failures + 1))
  elif ! tr -s ' \n' ' ' <"$log" | grep -qF -- "$expected"; then
    echo "FAIL $name: expected \"$expected\" in:" >&2
    tail -n 20 "$log" >&2
    failures=$((failures + 1))
  fi
}

check sound_tree "" "" ""
check upward_quoted low/up.cpp '#include "mid/mid.h"' "includes mid/mid.h of the library mid, which low does not link"
check upward_angle low/up.cpp '#include <high/high.h>' "includes high/high.h of the library high"
check dots_quoted low/up.cpp '#include "low/../high/high.h"' "(high/high.h) of the library high"
check dots_angle low/up.cpp '#include <low/../mid/mid.h>' "(mid/mid.h) of the library mid"
check dots_beside low/up.cpp '#include "../mid/mid.h"' "(mid/mid.h) of the library mid"
check header_only_hpp low/up.hpp '#include "high/high.h"' "low/up.hpp (library low) includes high/high.h"
check include_file_inc mid/table.inc '#include "apps/tool/tool_dlg.h"' "(library mid) includes apps/tool/tool_dlg.h of the library tool_ui"
check app_header_from_a_folder high/app.cpp '#include "apps/tool/tool_dlg.h"' "of the library tool_ui, which high does not link"
check macro_include mid/macro.cpp '#define HEADER "low/low.h"
#include HEADER' "includes through a macro"
check cycle_through_an_app low/CMakeLists.txt 'target_link_libraries(low PUBLIC tool_ui)' "The library links form a cycle: low → tool_ui → high → mid → low"
check tools_reach_the_viewer tools/tl/CMakeLists.txt 'target_link_libraries(tl PUBLIC vl)' "The library tl (tools/tl) reaches vl of viewer/vl, which its tree may not use: tl → vl"
check viewer_reaches_the_tools viewer/vl/CMakeLists.txt 'target_link_libraries(vl PUBLIC side tl)' "The library vl (viewer/vl) reaches tl of tools/tl"
check shared_layer_reaches_an_app side/CMakeLists.txt 'target_link_libraries(side PUBLIC tool_ui)' "The library side (side) reaches tool_ui of apps, which its tree may not use: side → tool_ui"
check system_headers_pass mid/sys.cpp '#include <vector>
#include <QString>' ""

if [ "$failures" -ne 0 ]; then
  echo "$failures layer check case(s) failed" >&2
  exit 1
fi
echo "every layer check case holds"
