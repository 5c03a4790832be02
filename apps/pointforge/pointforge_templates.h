/*
 * Gives the numeric control ids by which the pages' code and the tests reach a page's controls,
 * and declares the accessors for the dialog layouts that hold them. The ids are grouped by page
 * because a number has meaning only within its own page: 1005 is the point button on the NMEA, GPX
 * and photo pages but a preset button on the degree grid page. A lookup therefore has to start
 * from the right page object. The degree grid page adds two tables, one of angle edits in threes
 * and one that pairs preset buttons with intervals.
 */
#pragma once
// Pointforge's dialog templates (the main dialog, its pages and the field
// grid dialog), About texts and program picture.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace pointforge {

// Main dialog 102.
inline constexpr int IDC_TAB = 1000;

// DBF page 133.
inline constexpr int IDC_DBF_INPUT = 1022;
inline constexpr int IDC_DBF_BROWSE = 1023;
inline constexpr int IDC_DBF_OUTPUT = 1024;
inline constexpr int IDC_DBF_OUTPUT_BROWSE = 1025;
inline constexpr int IDC_DBF_POINT = 1026;
inline constexpr int IDC_DBF_POLYLINE = 1027;
inline constexpr int IDC_DBF_POLYGON = 1028;
inline constexpr int IDC_DBF_X = 1029;
inline constexpr int IDC_DBF_Y = 1030;
inline constexpr int IDC_DBF_DMS = 1031;
inline constexpr int IDC_DBF_DECIMAL = 1032;

// CSV page 130.
inline constexpr int IDC_CSV_FIELDS = 1002;
// X and Y are combo boxes filled with the source's columns, so they stay empty until an input has
// been read.
inline constexpr int IDC_CSV_X = 1008;
inline constexpr int IDC_CSV_Y = 1009;
inline constexpr int IDC_CSV_DMS = 1010;
inline constexpr int IDC_CSV_DECIMAL = 1011;
inline constexpr int IDC_CSV_INPUT = 1015;
inline constexpr int IDC_CSV_OUTPUT = 1016;
inline constexpr int IDC_CSV_POINT = 1017;
inline constexpr int IDC_CSV_POLYLINE = 1018;
inline constexpr int IDC_CSV_POLYGON = 1019;
inline constexpr int IDC_CSV_BROWSE = 1020;
inline constexpr int IDC_CSV_OUTPUT_BROWSE = 1021;
inline constexpr int IDC_CSV_ITEM_SEPARATORS = 1038;
inline constexpr int IDC_CSV_GROUP_SEPARATORS = 1043;

// Field grid dialog 136.
inline constexpr int IDC_FIELD_GRID = 1042;

// NMEA log page 131.
inline constexpr int IDC_NMEA_INPUT = 1001;
inline constexpr int IDC_NMEA_BROWSE = 1002;
inline constexpr int IDC_NMEA_OUTPUT = 1003;
inline constexpr int IDC_NMEA_OUTPUT_BROWSE = 1004;
// These three numbers recur on the GPX page, and the first two on the photo page, which has no
// polygon id.
inline constexpr int IDC_NMEA_POINT = 1005;
inline constexpr int IDC_NMEA_POLYLINE = 1006;
inline constexpr int IDC_NMEA_POLYGON = 1007;

// GPX page 134.
inline constexpr int IDC_GPX_INPUT = 1035;
inline constexpr int IDC_GPX_BROWSE = 1033;
inline constexpr int IDC_GPX_OUTPUT = 1036;
inline constexpr int IDC_GPX_OUTPUT_BROWSE = 1034;
inline constexpr int IDC_GPX_POINT = 1005;
inline constexpr int IDC_GPX_POLYLINE = 1006;
inline constexpr int IDC_GPX_POLYGON = 1007;

// Photo folder page 138.
inline constexpr int IDC_JPG_FOLDER = 1056;
inline constexpr int IDC_JPG_BROWSE = 1058;
inline constexpr int IDC_JPG_OUTPUT = 1057;
inline constexpr int IDC_JPG_OUTPUT_BROWSE = 1059;
inline constexpr int IDC_JPG_POINT = 1005;
inline constexpr int IDC_JPG_POLYLINE = 1006;
inline constexpr int IDC_JPG_THUMBNAILS = 1052;

// Mesh code list page 137.
inline constexpr int IDC_MESH_INPUT = 1044;
inline constexpr int IDC_MESH_BROWSE = 1045;
inline constexpr int IDC_MESH_OUTPUT_BROWSE = 1046;
inline constexpr int IDC_MESH_OUTPUT = 1047;
inline constexpr int IDC_MESH_POINT = 1048;
inline constexpr int IDC_MESH_POLYLINE = 1049;
inline constexpr int IDC_MESH_POLYGON = 1050;

// Degree grid page 141: each angle is three edits (degrees, minutes, seconds).
inline constexpr int IDC_DMESH_WEST[3] = {1066, 1044, 1045};
// Index 0 is degrees, 1 minutes and 2 seconds. Go through the array and do not add to the first
// id, since the west ids are not consecutive.
inline constexpr int IDC_DMESH_NORTH[3] = {1051, 1052, 1053};
inline constexpr int IDC_DMESH_EAST[3] = {1054, 1055, 1056};
inline constexpr int IDC_DMESH_SOUTH[3] = {1057, 1058, 1059};
// The cell size is split like the corners: 5, 30 and 0 mean 5 + 30/60 = 5.5 degrees.
inline constexpr int IDC_DMESH_WIDTH[3] = {1063, 1064, 1065};
inline constexpr int IDC_DMESH_HEIGHT[3] = {1060, 1061, 1062};
inline constexpr int IDC_DMESH_OUTPUT = 1067;
inline constexpr int IDC_DMESH_OUTPUT_BROWSE = 1068;
inline constexpr int IDC_DMESH_POINT = 1069;
inline constexpr int IDC_DMESH_POLYLINE = 1070;
inline constexpr int IDC_DMESH_POLYGON = 1071;
inline constexpr int IDC_DMESH_MERCATOR = 1072;
// Preset buttons and their interval in degrees.
inline constexpr struct {
    // The ids do not rise with the interval (1005 is 10 degrees, 1006 is 60, 1007 is 30), so look
    // the interval up here.
    int id;
    int degrees;
} kDegreePresets[] = {{1002, 1}, {1003, 3}, {1008, 5}, {1005, 10}, {1007, 30}, {1006, 60}};

// The template accessors return const references, so callers neither own nor change a layout.
const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& DbfPageTemplate();
const platform::DialogTemplate& CsvPageTemplate();
const platform::DialogTemplate& FieldSetupTemplate();
const platform::DialogTemplate& NmeaPageTemplate();
const platform::DialogTemplate& GpxPageTemplate();
const platform::DialogTemplate& JpegPageTemplate();
const platform::DialogTemplate& MeshPageTemplate();
const platform::DialogTemplate& DegreeMeshPageTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace pointforge
