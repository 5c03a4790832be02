#pragma once
// The dialog templates of Datumhop and Quakeshift: the main dialog with its
// tab control, the point page, the file page and the progress dialog.

#include "platform/desktop/dialog_template.h"

namespace datumtools {

struct DatumToolVariant;

// Control ids.
inline constexpr int IDC_TAB = 1001;
// point page
inline constexpr int IDC_POINT_GRID_NAME = 1007;
inline constexpr int IDC_POINT_GRID_BROWSE = 1011;
inline constexpr int IDC_LATLON_INPUT = 1024;
inline constexpr int IDC_LATITUDE = 1026;
inline constexpr int IDC_LONGITUDE = 1020;
inline constexpr int IDC_PACKED_DMS = 1021;
inline constexpr int IDC_DECIMAL_DEGREES = 1022;
inline constexpr int IDC_PLANE_INPUT = 1025;
inline constexpr int IDC_POINT_ZONE = 1027;
inline constexpr int IDC_PLANE_X = 1013;
inline constexpr int IDC_PLANE_Y = 1023;
inline constexpr int IDC_POINT_REVERSE = 1028;
inline constexpr int IDC_RESULTS = 1029;
// file page
inline constexpr int IDC_FILE_GRID_NAME = 1030;
inline constexpr int IDC_FILE_GRID_BROWSE = 1031;
inline constexpr int IDC_MODE_LATLON = 1003;
inline constexpr int IDC_MODE_PLANE = 1004;
inline constexpr int IDC_MODE_LATLON_TO_PLANE = 1005;
inline constexpr int IDC_MODE_PLANE_TO_LATLON = 1006;
inline constexpr int IDC_FILE_ZONE = 1019;
inline constexpr int IDC_SOURCE = 1009;
inline constexpr int IDC_SOURCE_BROWSE = 1014;
inline constexpr int IDC_TARGET = 1008;
inline constexpr int IDC_TARGET_BROWSE = 1015;
inline constexpr int IDC_FILE_REVERSE = 1018;

const platform::DialogTemplate& MainDialogTemplate(const DatumToolVariant& variant);
const platform::DialogTemplate& PointPageTemplate();
const platform::DialogTemplate& FilePageTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();

// The 19 zone texts of both pages' zone lists.
extern const char* const kZoneTexts[19];

} // namespace datumtools
