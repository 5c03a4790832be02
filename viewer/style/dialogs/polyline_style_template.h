#pragma once
// Dialog template 162, the polyline style dialog, and the ids of its controls.

#include "platform/desktop/dialog_template.h"

inline constexpr int IDD_POLYLINE_STYLE = 162;

inline constexpr int IDC_POLYLINE_NAME_LIST = 1043;     // "線名："
inline constexpr int IDC_POLYLINE_STYLE_LIST = 1044;    // the style pictures
inline constexpr int IDC_POLYLINE_SAMPLE = 1045;
inline constexpr int IDC_POLYLINE_LINE_STYLE = 1053;    // "線種：" picker
inline constexpr int IDC_POLYLINE_LINE_WIDTH = 1047;    // "線幅：" picker
inline constexpr int IDC_POLYLINE_LINE_COLOR = 1048;    // "線色："
inline constexpr int IDC_POLYLINE_FILL_COLOR = 1049;
inline constexpr int IDC_POLYLINE_FILL_COLOR_LABEL = 1052;
inline constexpr int IDC_POLYLINE_FILL_WIDTH = 1193;
inline constexpr int IDC_POLYLINE_FILL_WIDTH_LABEL = 1194;
inline constexpr int IDC_POLYLINE_DIRECTION = 1050;
inline constexpr int IDC_POLYLINE_DIRECTION_LABEL = 1051;

const platform::DialogTemplate& PolylineStyleTemplate();
