/*
 * Supplies the numbers that tie a control in a template to the code that handles it, and the
 * accessors that return the templates. A control id is unique only within its own template,
 * because some pages reuse a value, so a control has to be looked up on its own page and not
 * across the whole dialog.
 */
#pragma once
// Dialog templates of the point symbol dialog (174) and its four pages:
// markers (166), symbol font (173), strip bitmaps (169) and icon files (159),
// with the ids of their controls.

#include "platform/desktop/dialog_template.h"

inline constexpr int IDD_POINT_STYLE = 174;
inline constexpr int IDC_POINT_TAB = 1084;

inline constexpr int IDD_POINT_MAKER = 166;
inline constexpr int IDC_MAKER_SIZE = 1063;
inline constexpr int IDC_MAKER_LINE_COLOR = 1064;
inline constexpr int IDC_MAKER_LINE_WIDTH = 1065;
inline constexpr int IDC_MAKER_LIST = 1066;
inline constexpr int IDC_MAKER_SAMPLE = 1067;
// Same value as IDC_FONT_ANGLE, so the two cannot be cases of one switch.
inline constexpr int IDC_MAKER_FILL_COLOR = 1082;

inline constexpr int IDD_POINT_FONT = 173;
inline constexpr int IDC_FONT_GLYPHS = 1078;
inline constexpr int IDC_FONT_SIZE = 1079;
inline constexpr int IDC_FONT_NAME = 1080;
inline constexpr int IDC_FONT_COLOR = 1081;
inline constexpr int IDC_FONT_ANGLE = 1082;
inline constexpr int IDC_FONT_SAMPLE = 1083;

inline constexpr int IDD_POINT_RES = 169;
inline constexpr int IDC_RES_SAMPLE = 1031;
inline constexpr int IDC_RES_FRONT_COLOR = 1073;
inline constexpr int IDC_RES_NAME = 1074;
inline constexpr int IDC_RES_LIST = 1075;
inline constexpr int IDC_RES_BACK_COLOR = 1077;

inline constexpr int IDD_ICON_LAYER = 159;
inline constexpr int IDC_ICON_LIST = 1025;
inline constexpr int IDC_ICON_SIZES = 1026;
inline constexpr int IDC_ICON_PATH = 1027;
inline constexpr int IDC_ICON_BROWSE = 1028;
inline constexpr int IDC_ICON_SAMPLE = 1030;
// Same value as IDC_RES_SAMPLE on the strip bitmap page.
inline constexpr int IDC_ICON_SAMPLE_BOX = 1031;
inline constexpr int IDC_ICON_OFFSET_X = 1145;
inline constexpr int IDC_ICON_OFFSET_Y = 1146;

const platform::DialogTemplate& PointStyleTemplate();
const platform::DialogTemplate& PointMakerTemplate();
const platform::DialogTemplate& PointFontTemplate();
const platform::DialogTemplate& PointResTemplate();
const platform::DialogTemplate& IconLayerTemplate();
