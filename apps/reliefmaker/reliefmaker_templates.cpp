/*
 * Holds the dialog layouts, About texts and icon as constant data and hands them out through four
 * small functions. The main dialog and the progress dialog pass their template to the base class
 * constructor, and the handlers then find each control by the id in its row. An id or starting
 * style changed here therefore has to agree with the code that uses it.
 */
#include "apps/reliefmaker/reliefmaker_templates.h"

#include "platform/desktop/button_ids.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/raster/dem_sources.h"

namespace reliefmaker {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Each row gives id, kind, text, left, top, width and height, then an optional style. The right
// edge is 313: the source edit ends at 7 + 280 = 287 and its button spans 291 to 313, which leaves
// a margin of 7 in the width of 320. Rows with IDC_STATIC share one id and so cannot be told apart
// by it. The DEM controls start disabled to match the unticked save box. The sea level box and the
// save box sit at the same place, so only one of them may be visible.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "標高データの指定：", 7, 2, 306, 34},
    {IDC_SOURCE_GSI_DEM, ControlKind::RadioButton, "基盤地図5/10/50/250m(Zip)", 12, 13, 140, 10, style::Group},
    {IDC_SOURCE_SRTM, ControlKind::RadioButton, "CGIAR-CSI SRTM 90m(Zip)", 160, 13, 146, 10},
    {IDC_SOURCE_CD, ControlKind::RadioButton, "地理院標高CD 50/250m/1km", 12, 24, 140, 10},
    {IDC_SOURCE_ALOS, ControlKind::RadioButton, "JAXA ALOS 30m DMS(zip)", 160, 24, 146, 10},
    {IDC_STATIC, ControlKind::Static, "標高データのフォルター指定：", 7, 38, 240, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 7, 48, 280, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 291, 48, 22, 13},
    {IDC_STATIC, ControlKind::Static, "変換元パス/ファイル一覧", 7, 64, 130, 8},
    {IDC_CANDIDATES, ControlKind::ListBox, "", 7, 74, 130, 87, style::MultiSelect},
    {IDC_ADD_ALL, ControlKind::PushButton, ">>", 145, 80, 30, 14},
    {IDC_ADD_SELECTED, ControlKind::PushButton, ">", 145, 100, 30, 14},
    {IDC_REMOVE_SELECTED, ControlKind::PushButton, "<", 145, 120, 30, 14},
    {IDC_REMOVE_ALL, ControlKind::PushButton, "<<", 145, 140, 30, 14},
    {IDC_STATIC, ControlKind::Static, "変換先パス/ファイル指定", 183, 64, 130, 8},
    {IDC_CHOSEN, ControlKind::ListBox, "", 183, 74, 130, 87, style::MultiSelect},
    {IDC_DEM_LABEL, ControlKind::Static, "標高ファイル保存のフォルター指定：", 7, 166, 240, 8, style::Disabled},
    {IDC_DEM_FOLDER, ControlKind::Edit, "", 7, 176, 280, 13, style::Disabled},
    {IDC_BROWSE_DEM, ControlKind::PushButton, "...", 291, 176, 22, 13, style::Disabled},
    {IDC_STATIC, ControlKind::Static, "変換先彩色陰影起伏図のフォルター指定：", 7, 194, 240, 8},
    {IDC_OUTPUT_FOLDER, ControlKind::Edit, "", 7, 204, 280, 13},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", 291, 204, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "変換設定", 7, 222, 306, 74},
    {IDC_COLOR_SETTINGS, ControlKind::PushButton, "彩色設定：", 12, 234, 50, 14},
    {IDC_COLOR_BAR, ControlKind::Custom, "", 66, 234, 242, 14, style::Border},
    {IDC_STATIC, ControlKind::Static, "太陽方位角：", 12, 256, 48, 8},
    {IDC_SUN_AZIMUTH, ControlKind::Edit, "", 60, 254, 40, 13},
    {IDC_STATIC, ControlKind::Static, "太陽高度角：", 108, 256, 48, 8},
    {IDC_SUN_ALTITUDE, ControlKind::Edit, "", 156, 254, 40, 13},
    {IDC_STATIC, ControlKind::Static, "高さ強調係数：", 204, 256, 56, 8},
    {IDC_Z_FACTOR, ControlKind::Edit, "", 262, 254, 40, 13},
    {IDC_SEA_LEVEL_ZERO, ControlKind::CheckBox, "海面を0mに設定", 12, 276, 70, 10, style::Hidden | style::Disabled},
    {IDC_SAVE_DEM, ControlKind::CheckBox, "標高ファイル保存", 12, 276, 74, 10},
    {IDC_WEB_MERCATOR, ControlKind::CheckBox, "球面メルカトル座標変換", 92, 276, 100, 10},
    {IDC_ECW_OUTPUT, ControlKind::CheckBox, "ECW圧縮", 198, 276, 50, 10, style::Disabled},
    {IDOK, ControlKind::DefPushButton, "OK", 229, 302, 40, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 273, 302, 40, 14},
};
// The lowest row ends at 302 + 14 = 316, inside the height of 322; a further row needs a larger
// height.
const platform::DialogTemplate kMain{102, "彩色陰影起伏図作成", 320, 322, nullptr, 0, kMainControls};

// The text and bar ids come from the raster code, so they must not be renumbered here alone. OK
// starts hidden, and Cancel is centred: 115 + 25 = 140, half the width of 280.
const platform::DialogControl kProgressControls[] = {
    {raster::kUpperTextId, ControlKind::Static, "", 7, 7, 266, 8},
    {raster::kUpperBarId, ControlKind::Progress, "", 7, 18, 266, 12},
    {raster::kLowerTextId, ControlKind::Static, "", 7, 38, 266, 8},
    {raster::kLowerBarId, ControlKind::Progress, "", 7, 49, 266, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 170, 70, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 115, 70, 50, 14},
};
const platform::DialogTemplate kProgress{129, "彩色陰影起伏図作成状況", 280, 91, nullptr, 0, kProgressControls};

// The ampersand in the first text marks A as its access key.
const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Reliefmaker のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Reliefmakerのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Reliefmaker Version 1.1.0"),
};

// A sunlit ridge over coloured bands.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="1" y="1" width="30" height="30" fill="#2f6fb0"/>
<path d="M1 24 L9 14 L14 18 L21 7 L31 20 L31 31 L1 31 Z" fill="#5fa84a"/>
<path d="M9 14 L14 18 L21 7 L24 11 L17 22 L12 20 Z" fill="#c8a060"/>
<path d="M21 7 L31 20 L31 31 L24 31 L26 20 Z" fill="#3a5a2a" opacity="0.6"/>
<circle cx="7" cy="7" r="3" fill="#ffd84a"/>
</svg>)";

} // namespace

// The reference stays valid for the whole run, because the template has static storage; the same
// holds for the next two functions.
const platform::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}

const platform::DialogTemplate& ProgressDialogTemplate()
{
    return kProgress;
}

const toolcommon::ToolAboutInfo& AboutInfo()
{
    return kAbout;
}

// Renders the icon from the SVG text on each call and keeps no copy here.
QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace reliefmaker
