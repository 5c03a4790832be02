/*
 * Lays out the two programs' dialogs as constant control tables and wraps each table in a template
 * object that is built on the first call and lives until the program ends. Callers get a reference
 * to that object, so they may keep it but share it with everyone else. The main dialog differs
 * between the programs only in its caption; the two pages and the progress dialog are the same for
 * both. Positions and sizes are in template units, with every control given as x, y, width,
 * height.
 */
#include "tools/conversion/datumtools/datum_templates.h"

#include "platform/desktop/button_ids.h"
#include "tools/conversion/datumtools/datum_file_jobs.h"
#include "tools/conversion/datumtools/datum_variant.h"

namespace datumtools {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// One id shared by all plain labels, so a label cannot be told from its neighbours by id. Text
// that has to change at run time needs an id of its own, as the progress text has.
constexpr int IDC_STATIC = -1;

// The tab spans x 7 to 323 and ends at y 263, so the buttons at y 270 stay clear of it. The right
// button ends at 268 + 55 = 323, flush with the tab.
const platform::DialogControl kMainControls[] = {
    {IDC_TAB, ControlKind::Tab, "", 7, 7, 316, 256},
    {IDOK, ControlKind::DefPushButton, "計算", 206, 270, 55, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 268, 270, 55, 14},
};

// Order matters here as in any Win32-style template: a Group flag starts a radio group that runs
// up to the next flagged entry. The two input kinds therefore stand next to each other although
// they are far apart on the page, and the flag on the zone label closes the pair of angle units.
const platform::DialogControl kPointControls[] = {
    {IDC_STATIC, ControlKind::Static, "使用パラメーターファイル：", 7, 9, 95, 8},
    {IDC_POINT_GRID_NAME, ControlKind::Edit, "", 104, 7, 175, 12, style::ReadOnly},
    {IDC_POINT_GRID_BROWSE, ControlKind::PushButton, "...", 283, 7, 20, 12},
    {IDC_LATLON_INPUT, ControlKind::RadioButton, "元緯度・経度値：", 7, 26, 90, 10, style::Group},
    {IDC_PLANE_INPUT, ControlKind::RadioButton, "平面直角座標系：", 7, 78, 90, 10},
    {IDC_STATIC, ControlKind::Static, "緯度：", 20, 42, 24, 8},
    {IDC_LATITUDE, ControlKind::Edit, "", 46, 40, 80, 12},
    {IDC_STATIC, ControlKind::Static, "経度：", 136, 42, 24, 8},
    {IDC_LONGITUDE, ControlKind::Edit, "", 162, 40, 80, 12},
    {IDC_PACKED_DMS, ControlKind::RadioButton, "度分秒単位", 46, 58, 60, 10, style::Group},
    {IDC_DECIMAL_DEGREES, ControlKind::RadioButton, "度単位", 112, 58, 60, 10},
    {IDC_STATIC, ControlKind::Static, "系番号：", 20, 94, 36, 8, style::Group},
    {IDC_POINT_ZONE, ControlKind::ComboBox, "", 58, 92, 130, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "X座標：", 20, 112, 30, 8},
    {IDC_PLANE_X, ControlKind::Edit, "", 52, 110, 80, 12},
    {IDC_STATIC, ControlKind::Static, "Y座標：", 140, 112, 30, 8},
    {IDC_PLANE_Y, ControlKind::Edit, "", 172, 110, 80, 12},
    {IDC_STATIC, ControlKind::Static, "高度な設定：", 7, 130, 50, 8},
    {IDC_POINT_REVERSE, ControlKind::CheckBox, "逆方向の変換", 60, 129, 80, 10},
    {IDC_RESULTS, ControlKind::ListBox, "", 7, 144, 296, 92},
};

// The four mode buttons form one group, closed by the flag on the zone label. A fifth mode has to
// be inserted before that label to exclude the others.
const platform::DialogControl kFileControls[] = {
    {IDC_STATIC, ControlKind::Static, "使用パラメーターファイル：", 7, 9, 95, 8},
    {IDC_FILE_GRID_NAME, ControlKind::Edit, "", 104, 7, 175, 12, style::ReadOnly},
    {IDC_FILE_GRID_BROWSE, ControlKind::PushButton, "...", 283, 7, 20, 12},
    {IDC_MODE_LATLON, ControlKind::RadioButton, "緯度・経度　->　緯度・経度", 7, 30, 150, 10, style::Group},
    {IDC_MODE_PLANE, ControlKind::RadioButton, "平面直角座標系 -> 平面直角座標系", 7, 44, 150, 10},
    {IDC_MODE_LATLON_TO_PLANE, ControlKind::RadioButton, "緯度・経度 -> 平面直角座標系", 7, 58, 150, 10},
    {IDC_MODE_PLANE_TO_LATLON, ControlKind::RadioButton, "平面直角座標系 -> 緯度・経度", 7, 72, 150, 10},
    {IDC_STATIC, ControlKind::Static, "平面直角座標系：", 170, 32, 70, 8, style::Group},
    {IDC_FILE_ZONE, ControlKind::ComboBox, "", 170, 44, 130, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "変換元 テキスト/Shape/TIFF ファイル：", 7, 98, 160, 8},
    {IDC_SOURCE, ControlKind::Edit, "", 7, 109, 272, 12},
    {IDC_SOURCE_BROWSE, ControlKind::PushButton, "...", 283, 109, 20, 12},
    {IDC_STATIC, ControlKind::Static, "変換先 テキスト/Shape/TIFF ファイル：", 7, 130, 160, 8},
    {IDC_TARGET, ControlKind::Edit, "", 7, 141, 272, 12},
    {IDC_TARGET_BROWSE, ControlKind::PushButton, "...", 283, 141, 20, 12},
    {IDC_STATIC, ControlKind::Static, "高度な設定：", 7, 164, 50, 8},
    {IDC_FILE_REVERSE, ControlKind::CheckBox, "逆方向の変換", 60, 163, 80, 10},
};

// OK starts hidden, and Cancel sits centred: (300 - 56) / 2 = 122.
const platform::DialogControl kProgressControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 200, 52, 50, 14, style::Hidden},
    {kProgressBarId, ControlKind::Progress, "", 7, 7, 286, 12},
    {kProgressTextId, ControlKind::Static, "準備中...", 7, 24, 286, 22},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 122, 52, 56, 14},
};

} // namespace

// The list position is the zone number less one, which is how the dialog derives the zone from the
// selection, so the order must not change. The figures are the zone's origin as packed degrees,
// minutes and seconds: 1395000 in zone 9 is 139°50'00".
const char* const kZoneTexts[19] = {
    "1系 330000. 1293000.",  "2系 330000. 1310000.",  "3系 360000. 1321000.",  "4系 330000. 1333000.",
    "5系 360000. 1342000.",  "6系 360000. 1360000.",  "7系 360000. 1371000.",  "8系 360000. 1383000.",
    "9系 360000. 1395000.",  "10系 400000. 1405000.", "11系 440000. 1401500.", "12系 440000. 1421500.",
    "13系 440000. 1441500.", "14系 260000. 1420000.", "15系 260000. 1273000.", "16系 260000. 1240000.",
    "17系 260000. 1310000.", "18系 200000. 1360000.", "19系 260000. 1540000.",
};

// The datum pair makes the choice, not the address of the variant, so a copy of a variant gets the
// same dialog. Any pair other than Tokyo to JGD2000 gets the Quakeshift caption.
const platform::DialogTemplate& MainDialogTemplate(const DatumToolVariant& variant)
{
    static const platform::DialogTemplate datumhop{102, DatumhopVariant().caption, 330, 291, nullptr, 0, kMainControls};
    static const platform::DialogTemplate quakeshift{102, QuakeshiftVariant().caption, 330, 291, nullptr, 0, kMainControls};
    return variant.pair == conversion::DatumPair::TokyoJgd2000 ? datumhop : quakeshift;
}

const platform::DialogTemplate& PointPageTemplate()
{
    // Smaller than the tab's 316 by 256, but the main dialog stretches both pages to the tab's
    // display area anyway.
    static const platform::DialogTemplate page{137, "", 310, 240, nullptr, 0, kPointControls, true};
    return page;
}

const platform::DialogTemplate& FilePageTemplate()
{
    static const platform::DialogTemplate page{131, "", 310, 240, nullptr, 0, kFileControls, true};
    return page;
}

const platform::DialogTemplate& ProgressDialogTemplate()
{
    static const platform::DialogTemplate dialog{132, "変換準備", 300, 73, nullptr, 0, kProgressControls};
    return dialog;
}

} // namespace datumtools
