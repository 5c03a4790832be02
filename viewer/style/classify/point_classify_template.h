#pragma once
// Dialog template 188, the point classification dialog, and its control ids.

#include "platform/desktop/dialog_template.h"

inline constexpr int IDD_POINT_CLASSIFY = 188;

inline constexpr int IDC_CLASSIFY_MODE = 1073;       // "分類" / "段階"
inline constexpr int IDC_CLASSIFY_FIELD = 1110;
inline constexpr int IDC_CLASSIFY_COUNT = 1160;      // number of ranges
inline constexpr int IDC_CLASSIFY_COUNT_UNIT = 1161; // "段"
inline constexpr int IDC_ICON_PATH = 1142;          // caption: the folder's own name
inline constexpr int IDC_ICON_PICKER = 1039;
inline constexpr int IDC_ICON_FIX = 1111;
inline constexpr int IDC_ICON_SIZE = 1072;
inline constexpr int IDC_ICON_SIZE_FIX = 1112;
inline constexpr int IDC_ICON_OFFSET_X = 1143;
inline constexpr int IDC_ICON_OFFSET_Y = 1144;
inline constexpr int IDC_CLASS_LIST = 1109;
inline constexpr int IDC_CLASS_EDITOR = 1162;       // in-place editor of a range bound
inline constexpr int IDC_CLASSIFY_RUN = 1075;        // "実行"
inline constexpr int IDC_CLASSIFY_CLOSE = 1074;      // "閉じる"

const platform::DialogTemplate& PointClassifyTemplate();
