#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; prints CTest's summary.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# The readers of outside files take their sizes and names from those files:
# their robustness tests (truncated, malformed and hostile input) also run
# under AddressSanitizer, in a second incremental build of those tests only.
# One line per test program: the program, then its gtest filter.
asan_suites=(
  "diblib_tests *Truncated*:*Refuse*:*Outside*:*Across*"
  "conversion_tests PointTextFile.*Truncated*:PointTextFile.*Refuse*:*Damaged*"
  "platform_formats_tests CADODatabase.*:ReadWorldFile.*"
  "style_symbols_tests IconFixtures.Damaged*:CIconModule.*"
  "toolcommon_tests ExtractZipEntries.*:SafeEntryPath.*:PrivateWorkFolder.*"
  "rastertools_tests ReadClassTableFile.*:WriteClassTableRows.*"
  "rastertools_tests ColorizeDamaged.*:ColorizeFiles.Refuses*:ReducedOutput.Refuses*"
  "rastertools_tests JascPalette.*:LandUseDamaged.*:ReplacePaletteFiles.Refuses*"
  "rastertools_tests ContourGmlDamaged.*"
  "gmlharvest_tests GmlDamagedFile.*"
  "reprojection_tests ReprojectorShapeJob.Unreadable*"
  "pointforge_tests ConvertCsvToShape.Damaged*:SplitCsv*"
  "sheetwarp_tests *Damaged*"
  "sheetwarp_tests SheetwarpFileReaders.*"
  "gmlharvest_tests RunGmlHarvestJob.Hostile*:RunGmlHarvestJob.Unreadable*:RunGmlHarvestJob.Failing*"
  "platform_nmea_tests NmeaParser.*"
  "routecast_tests RoutecastGpxToShape.Failures*:RoutecastGpxToShape.Damaged*:RoutecastShapeToGpx.Refuses*"
  "pointforge_tests ConvertNmeaToShape.Failures:ConvertNmeaToShape.Damaged*:ConvertGpxToShape.Failures:ConvertGpxToShape.Damaged*:JpegDamagedFile.*:ConvertJpegFolderToShape.*"
  "gps_gpx_tests GpxReader*:GpxReaderDamaged.*:GpxPolyline.UnreadableFiles*:GpxPolyline.Deleting*"
  "gps_tests ChartwiseGpx.Dragged*"
  "gps_receiver_tests GpsLogReader.*:GpsLogConversion.*"
  "gps_nmea_logs_tests NmeaLogDamaged.*:NmeaLog.*"
  "gps_movie_tests MapMoveRoute.*"
  "tablewright_tests TablewrightDamagedFile.*:TablewrightTable.*"
  "rastertools_tests ReadGsiDemXml.*:RunGsiDemJob.*:LoadTIFShort16.*:CdJob.Unknown*:LoadZumeiIndex.*"
  "toolcommon_tests SourceRecords.*"
  "toolgeometry_tests DamagedSources.*"
  "damaged_sources_tests DamagedSources.*"
  "attrsieve_tests AttrsieveExtract.ShapesThatDoNotRead*"
  "gmlharvest_tests RunGmlHarvestJob.GmlCutShort*"
  "datumtools_tests DatumFileJobs.DamagedShapeSource*"
  "gps_gpx_tests GpxSaveKeeps.*:GcjEdit.*"
  "raster_tests RegionRasterTest.Jpeg2000ThatCannotBeDrawnIsNamed:RegionRasterTest.WithoutADecoder*"
  "pointforge_tests PointforgeDbfDamaged.*"
  "platform_formats_tests RasterRegionReaderTest.Damaged*"
  "shape_tests CShpFile.StaleOrBrokenIndex*:CShpFile.LargeIndex*"
  "toolgeometry_tests OverlayOperations.HostileIndexes*"
  "attrsieve_tests AttrsieveShpFile.*"
  "tablewright_tests TablewrightSave.*"
  "pointforge_tests PointforgeOutputs.*"
  "routecast_tests RoutecastOutputs.*"
  "platform_formats_tests XmlTest.*"
  "attrsieve_tests AttrsieveExtract.Endless*"
  "platform_formats_tests ShapeBoxReader.*:WriteShapeIndex.*:OpenShape.*:InMemoryReadHooks.*"
  "rastertools_tests BuildOverviews.StripsDeclaring*"
  "layer_tests BackgroundTileTest.*"
  "canvas_tests ImageWindowDamaged.*:MaskedRasterDamaged.*"
  "raster_tests TifImageTest.RefusedFiles*"
  "shape_labels_tests IntersectSegments.*"
  "sketch_tests SketchTest.ObjectsFarOutsideTheView*"
)
asan="$here/build-asan"
if [ ! -f "$asan/build.ninja" ]; then
  cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHARTWISE_ASAN=ON >/dev/null
fi
targets=()
for suite in "${asan_suites[@]}"; do targets+=("${suite%% *}"); done
cmake --build "$asan" --target "${targets[@]}"
for suite in "${asan_suites[@]}"; do
  # A filter left behind by a renamed or moved test would pass having run nothing.
  if ! "$asan/tests-bin/${suite%% *}" --gtest_list_tests --gtest_filter="${suite#* }" | grep -q '^  '; then
    echo "テストが選ばれません（AddressSanitizer の組）: ${suite}" >&2
    exit 1
  fi
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$asan/tests-bin/${suite%% *}" --gtest_brief=1 --gtest_filter="${suite#* }"
done

# Each reader's libFuzzer target, a few seconds apiece (clang, same sanitizers).
# One line per group: its build target, then the script that runs it.
fuzz_suites=(
  "diblib_fuzzers DibLib/fuzz/run_fuzzers.sh"
  "conversion_fuzzers tools/conversion/fuzz/run_fuzzers.sh"
  "fuzz_dbf_table platform/formats/fuzz/run_fuzzers.sh"
  "icon_parser_fuzz viewer/style/symbols/tests/fuzz/run_icon_fuzzer.sh"
  "fuzz_zip_extract tools/common/fuzz/run_fuzzer.sh"
  "fuzz_class_table tools/raster/fuzz/run_fuzzer.sh"
  "fuzz_colorize tools/raster/fuzz/run_colorize_fuzzer.sh"
  "fuzz_tintbox_files tools/raster/fuzz/run_tintbox_fuzzer.sh"
  "fuzz_contour_gml tools/raster/fuzz/run_contour_fuzzer.sh"
  "work_file_text_fuzz viewer/frame/tests/fuzz/run_fuzzers.sh"
  "fuzz_gml_feature tools/gmlharvest/fuzz/run_fuzzers.sh"
  "fuzz_reprojector_shape tools/conversion/reprojection/fuzz/run_fuzzer.sh"
  "fuzz_csv_text tools/pointforge/fuzz/run_csv_fuzzer.sh"
  "fuzz_routecast_gpx tools/routecast/fuzz/run_routecast_fuzzer.sh"
  "fuzz_nmea_parser platform/nmea/fuzz/run_nmea_fuzzer.sh"
  "fuzz_pointforge_nmea tools/pointforge/fuzz/run_pointforge_nmea_fuzzer.sh"
  "fuzz_pointforge_gpx tools/pointforge/fuzz/run_pointforge_gpx_fuzzer.sh"
  "fuzz_pointforge_jpeg tools/pointforge/fuzz/run_pointforge_jpeg_fuzzer.sh"
  "city_list_fuzz viewer/layers/tests/fuzz/run_fuzzer.sh"
  "fuzz_sheet_list tools/sheetwarp/fuzz/run_fuzzer.sh"
  "fuzz_sheetwarp_files tools/sheetwarp/fuzz/run_files_fuzzer.sh"
  "fuzz_gpx_reader viewer/gps/gpx/fuzz/run_fuzzers.sh"
  "fuzz_map_move_route viewer/gps/movie/fuzz/run_map_move_fuzzer.sh"
  "fuzz_gps_log viewer/gps/receiver/fuzz/run_log_fuzzer.sh"
  "fuzz_tablewright_table tools/tablewright/fuzz/run_tablewright_fuzzer.sh"
  "fuzz_dem_xml tools/raster/fuzz/run_dem_xml_fuzzer.sh"
  "fuzz_dem_tif tools/raster/fuzz/run_dem_tif_fuzzer.sh"
  "fuzz_cd_text tools/raster/fuzz/run_cd_text_fuzzer.sh"
  "fuzz_pointforge_dbf tools/pointforge/fuzz/run_pointforge_dbf_fuzzer.sh"
  "fuzz_pointforge_mesh tools/pointforge/fuzz/run_pointforge_mesh_fuzzer.sh"
  "map_ini_fuzz viewer/layer/tests/fuzz/run_map_ini_fuzzer.sh"
  "dem_tile_fuzz geodata/fuzz/run_dem_tile_fuzzer.sh"
  "prj_fuzz viewer/crs/tests/fuzz/run_prj_fuzzer.sh"
  "shape_layer_fuzz viewer/shape/tests/fuzz/run_shape_layer_fuzzer.sh"
  "sketch_xml_fuzz viewer/frame/tests/fuzz/run_sketch_xml_fuzzer.sh"
  "work_file_layers_fuzz viewer/frame/tests/fuzz/run_work_file_layers_fuzzer.sh"
  "region_reader_fuzz viewer/raster/tests/fuzz/run_region_reader_fuzzer.sh"
  "fuzz_relief_tif tools/raster/fuzz/run_relief_tif_fuzzer.sh"
  "fuzz_overview tools/raster/fuzz/run_overview_fuzzer.sh"
  "fuzz_shape_boxes platform/formats/fuzz/run_shape_boxes_fuzzer.sh"
  "image_window_fuzz viewer/canvas/tests/fuzz/run_image_window_fuzzer.sh"
)
fuzz="$here/build-fuzz"
if [ ! -f "$fuzz/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCHARTWISE_ASAN=ON -DCHARTWISE_FUZZ=ON >/dev/null
fi
targets=()
for suite in "${fuzz_suites[@]}"; do targets+=("${suite%% *}"); done
cmake --build "$fuzz" --target "${targets[@]}"
for suite in "${fuzz_suites[@]}"; do
  "$here/${suite#* }" "$fuzz" 3
done

ctest --test-dir "$here/build" --output-on-failure -j "$(nproc)" "$@"
