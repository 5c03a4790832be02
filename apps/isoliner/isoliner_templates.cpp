/*
 * Holds the fixed layouts, texts and icon of the contour tool and hands them out through four
 * small functions. The tables are constant and live as long as the program, so the templates can
 * point at them and the functions can return references. The dialog takes the main template, icon
 * and about texts in its constructor, and the progress template when a job starts. The ids tie a
 * row to the code that handles its control.
 */
#include "apps/isoliner/isoliner_templates.h"

#include "platform/desktop/button_ids.h"
#include "tools/common/ui/tool_dialog.h"

namespace isoliner {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The four numbers are left, top, width and height. Columns end at 313, as in 291 + 22 or 183 +
// 130, which leaves the left margin of 7 on the right of the 320 wide dialog too. Labels share
// IDC_STATIC, so code cannot pick one out by id. Interval and base start disabled to match the
// unchecked parameter box.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "変換標高データの指定：", 7, 4, 306, 26},
    {IDC_KIND_SRTM, ControlKind::RadioButton, "SRTM 90m(zip)", 14, 15, 70, 10, style::Group},
    {IDC_KIND_GML25000, ControlKind::RadioButton, "基盤地図25000等高線GML（zip）", 88, 15, 116, 10},
    {IDC_KIND_FGD, ControlKind::RadioButton, "基盤地図情報等高線GML(zip)", 206, 15, 104, 10},
    {IDC_STATIC, ControlKind::Static, "標高データフォルターの指定：", 7, 35, 240, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 7, 45, 280, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 291, 45, 22, 13},
    {IDC_STATIC, ControlKind::Static, "変換元パス/ファイル一覧", 7, 63, 130, 8},
    {IDC_CANDIDATES, ControlKind::ListBox, "", 7, 73, 130, 100, style::MultiSelect},
    {IDC_ADD_ALL, ControlKind::PushButton, ">>", 145, 85, 30, 14},
    {IDC_ADD_SELECTED, ControlKind::PushButton, ">", 145, 105, 30, 14},
    {IDC_REMOVE_SELECTED, ControlKind::PushButton, "<", 145, 125, 30, 14},
    {IDC_REMOVE_ALL, ControlKind::PushButton, "<<", 145, 145, 30, 14},
    {IDC_STATIC, ControlKind::Static, "変換先パス/ファイル指定", 183, 63, 130, 8},
    {IDC_CHOSEN, ControlKind::ListBox, "", 183, 73, 130, 100, style::MultiSelect},
    {IDC_STATIC, ControlKind::Static, "変換先等高線フォルターの指定：", 7, 178, 240, 8},
    {IDC_OUTPUT_FOLDER, ControlKind::Edit, "", 7, 188, 280, 13},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", 291, 188, 22, 13},
    {IDC_USE_PARAMETERS, ControlKind::CheckBox, "変換パラメーター指定", 7, 208, 90, 10},
    {IDC_STATIC, ControlKind::Static, "線間隔(m)：", 100, 209, 42, 8},
    {IDC_INTERVAL, ControlKind::Edit, "10", 142, 207, 36, 13, style::Disabled},
    {IDC_STATIC, ControlKind::Static, "開始標高(m)：", 184, 209, 48, 8},
    {IDC_BASE, ControlKind::Edit, "0", 232, 207, 36, 13, style::Disabled},
    {IDOK, ControlKind::DefPushButton, "OK", 229, 226, 40, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 273, 226, 40, 14},
};
// The height follows from the last row: buttons end at 226 + 14 = 240, plus a margin of 7.
const platform::DialogTemplate kMain{102, "等高線Shape作成", 320, 247, nullptr, 0, kMainControls};

// Two pairs of a text line with a bar below it. OK starts hidden, so Cancel sits alone in the
// middle: 115 + 25 = 140, half of 280.
const platform::DialogControl kProgressControls[] = {
    {1001, ControlKind::Static, "", 7, 7, 266, 8},
    {1000, ControlKind::Progress, "", 7, 18, 266, 12},
    {1028, ControlKind::Static, "", 7, 38, 266, 8},
    {1027, ControlKind::Progress, "", 7, 49, 266, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 170, 70, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 115, 70, 50, 14},
};
// The title is only a default; the dialog sets its own according to the data kind.
const platform::DialogTemplate kProgress{129, "作業状況", 280, 91, nullptr, 0, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Isoliner のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Isolinerのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Isoliner Version 1.0.0"),
};

// Contour rings on a brown hill.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="1" y="1" width="30" height="30" rx="3" fill="#f4ecd8" stroke="#8f6f3f"/>
<path d="M4 24 C8 10 14 6 17 6 C22 6 27 14 28 24 Z" fill="none" stroke="#a0522d" stroke-width="1.5"/>
<path d="M8 24 C11 14 15 11 17 11 C21 11 24 17 25 24" fill="none" stroke="#a0522d" stroke-width="1.5"/>
<path d="M12 24 C14 18 16 16 17 16 C19 16 21 19 22 24" fill="none" stroke="#a0522d" stroke-width="1.5"/>
<path d="M2 27 H30" stroke="#5f7f3f" stroke-width="1.5"/>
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

// Builds the icon from the SVG text when called, so no image file has to be installed with the
// program.
QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace isoliner
