/*
 * Supplies the fixed data that the Measurer's windows are built from: two dialog layouts, the
 * About texts and the program icon. The control tables are private here and each is bound to a
 * template record. The accessors return references to these constants, so callers share one copy
 * and own nothing, while the icon is made from SVG text and returned by value.
 */
#include "apps/measurer/measurer_templates.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "tools/geometry/measurer_measures.h"

#include <QPixmap>

namespace measurer {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The adjacent literals join into one string with two line breaks, giving one paragraph each for
// polygons, polylines and points. It must stay above kMainControls, which points to it.
const char kFieldList[] =
    "ポリゴンは ID(gsID)、 面積(gsArea)、周囲長(gsLeghth)、重心(gsPx,gsPy)、            "
    "四角（gsXmin,gsYmin,gsXmax,gsYmax）\nポリランは ID(gsID)、 線長(gsLength)、始め2点方位角（gsAngle）\n"
    "ポイントは ID(gsID)、 点(gsPx,gsPy)、 標高(gsEle)";

// A row holds id, kind, text, then x, y, width and height, with an optional style last. The code
// reaches controls by id, so rows it uses need their own id, while labels and frames can share
// IDC_STATIC.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "", 7, 4, 306, 170},
    {IDC_STATIC, ControlKind::Static, "元データのフォルター指定：", 14, 14, 240, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 14, 25, 266, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 284, 25, 22, 13},
    {IDC_STATIC, ControlKind::Static, "元パス/ファイル一覧", 14, 44, 124, 8},
    {IDC_CANDIDATES, ControlKind::ListBox, "", 14, 54, 124, 114, style::MultiSelect},
    {IDC_ADD_ALL, ControlKind::PushButton, ">>", 145, 68, 30, 14},
    {IDC_ADD_SELECTED, ControlKind::PushButton, ">", 145, 88, 30, 14},
    {IDC_REMOVE_SELECTED, ControlKind::PushButton, "<", 145, 108, 30, 14},
    {IDC_REMOVE_ALL, ControlKind::PushButton, "<<", 145, 128, 30, 14},
    {IDC_STATIC, ControlKind::Static, "先パス/ファイル指定", 182, 44, 124, 8},
    {IDC_CHOSEN, ControlKind::ListBox, "", 182, 54, 124, 114, style::MultiSelect},
    {IDC_STATIC, ControlKind::GroupBox, "計算データのDBFファイルへ保存：", 7, 178, 306, 82},
    {IDC_STATIC, ControlKind::Static, "先の保存フォルター指定：", 14, 190, 240, 8},
    {IDC_OUTPUT_FOLDER, ControlKind::Edit, "", 14, 201, 266, 13},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", 284, 201, 22, 13},
    {IDC_STATIC, ControlKind::Static, kFieldList, 14, 220, 292, 36},
    {IDOK, ControlKind::DefPushButton, "実行", 207, 266, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "終了", 263, 266, 50, 14},
};
// The size leaves a margin of 7 units: the frames end at 7 + 306 = 313 of 320, and the bottom
// buttons at 266 + 14 = 280 of 287.
const platform::DialogTemplate kMain{103, "Shapeファイルの計算", 320, 287, nullptr, 0, kMainControls};

// The text and bar ids come from the geometry header, so they must stay in step with the code that
// uses those constants. OK starts hidden, which leaves Cancel alone in the middle: 115 + 50 / 2 =
// 140, half of the width of 280.
const platform::DialogControl kProgressControls[] = {
    {geometry::kMeasureOverallText, ControlKind::Static, "", 7, 7, 266, 8},
    {geometry::kMeasureOverallBar, ControlKind::Progress, "", 7, 18, 266, 12},
    {geometry::kMeasureFileText, ControlKind::Static, "", 7, 38, 266, 8},
    {geometry::kMeasureFileBar, ControlKind::Progress, "", 7, 49, 266, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 170, 70, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 115, 70, 50, 14},
};
const platform::DialogTemplate kProgress{129, "作成進行状況", 280, 91, nullptr, 0, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("バージョン情報 Measurer(&A)..."),
    QStringLiteral("バージョン情報 Measurer"),
    QStringLiteral("Measurer, Version 1.1"),
};

// A polygon with a ruler along its edge.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<path d="M4 6 L22 3 L28 16 L18 26 L5 20 Z" fill="#5fb86a" stroke="#2f6f3a" stroke-width="1.5"/>
<circle cx="15" cy="14" r="2" fill="#c03030"/>
<path d="M3 29 L29 29" stroke="#404040" stroke-width="2"/>
<path d="M3 26 L3 31 M9.5 27 L9.5 31 M16 26 L16 31 M22.5 27 L22.5 31 M29 26 L29 31" stroke="#404040" stroke-width="1"/>
</svg>)";

} // namespace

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

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace measurer
