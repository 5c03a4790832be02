#pragma once
// Dialog template 160, the polygon style dialog, and the ids of its controls.

#include "platform/desktop/dialog_template.h"

inline constexpr int IDD_POLYGON_STYLE = 160;

inline constexpr int IDC_PGON_FILL_LIST = 1033;   // the fill pictures
inline constexpr int IDC_PGON_LINE_STYLE = 1034;  // "線種：" picker
inline constexpr int IDC_PGON_LINE_WIDTH = 1035;  // "線幅：" picker
inline constexpr int IDC_PGON_SAMPLE = 1036;
inline constexpr int IDC_PGON_FORE_COLOR = 1037;  // "前景色："
inline constexpr int IDC_PGON_BACK_COLOR = 1038;  // "背景色："
inline constexpr int IDC_PGON_LINE_COLOR = 1039;  // "線色："
inline constexpr int IDC_PGON_TRANSPARENT = 1040; // "背景透明："
inline constexpr int IDC_PGON_NAME_LIST = 1042;   // "名前："

const platform::DialogTemplate& PolygonStyleTemplate();
