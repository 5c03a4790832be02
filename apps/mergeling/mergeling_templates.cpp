/*
 * Builds the fixed data that the Mergeling dialogs are made from: two control tables with their
 * dialog templates, the About texts and the icon drawing. The data sits in an unnamed namespace as
 * constants, and the accessors at the end are the way in from other sources. Each template takes
 * its control table by name, so a control is added or moved in the table alone. The ids in the
 * tables tie a control to the code that fills it or answers it.
 */
#include "apps/mergeling/mergeling_templates.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "tools/mergeling/merge_job.h"


namespace mergeling {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// After the text come x, y, width and height. The right-hand column ends at 313, which leaves the
// same margin of 7 in the 320 wide dialog as on the left: 291 + 22 for the browse buttons, 183 +
// 130 for the second list. Labels share IDC_STATIC, so they cannot be told apart by id. The Group
// style on the first radio button opens the set of three that exclude one another.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::Static, "合成元ファイルのフォルター指定：（zip圧縮可）", 7, 7, 240, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 7, 18, 280, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 291, 18, 22, 13},
    {IDC_STATIC, ControlKind::Static, "変換元パス/ファイル一覧", 7, 37, 130, 8},
    {IDC_CANDIDATES, ControlKind::ListBox, "", 7, 47, 130, 108, style::MultiSelect},
    {IDC_ADD_ALL, ControlKind::PushButton, ">>", 145, 62, 30, 14},
    {IDC_ADD_SELECTED, ControlKind::PushButton, ">", 145, 82, 30, 14},
    {IDC_REMOVE_SELECTED, ControlKind::PushButton, "<", 145, 102, 30, 14},
    {IDC_REMOVE_ALL, ControlKind::PushButton, "<<", 145, 122, 30, 14},
    {IDC_STATIC, ControlKind::Static, "変換先パス/ファイル指定", 183, 37, 130, 8},
    {IDC_CHOSEN, ControlKind::ListBox, "", 183, 47, 130, 108, style::MultiSelect},
    {IDC_STATIC, ControlKind::Static, "合成先のファイル指定：", 7, 162, 130, 8},
    {IDC_DESTINATION, ControlKind::Edit, "", 7, 173, 280, 13},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", 291, 173, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "新規フィルドの追加及び内容設定：", 7, 192, 214, 28},
    {IDC_NAME_FROM_SHAPE, ControlKind::RadioButton, "Shapeファイル名", 14, 205, 68, 10, style::Group},
    {IDC_NAME_FROM_ZIP, ControlKind::RadioButton, "Zipファイル名", 86, 205, 62, 10},
    {IDC_NAME_NONE, ControlKind::RadioButton, "追加しない", 152, 205, 62, 10},
    {IDOK, ControlKind::DefPushButton, "OK", 229, 200, 40, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 273, 200, 40, 14},
};
const platform::DialogTemplate kMain{102, "Shapeファイルの合成", 320, 226, nullptr, 0, kMainControls};

// The text and bar ids come from merge_job.h, so both sides use the same numbers. OK starts
// hidden, and Cancel stands alone in the middle: 115 + 50 / 2 is 140, half of the width of 280.
const platform::DialogControl kProgressControls[] = {
    {mergeling::kOverallText, ControlKind::Static, "", 7, 7, 266, 8},
    {mergeling::kOverallBar, ControlKind::Progress, "", 7, 18, 266, 12},
    {mergeling::kSourceText, ControlKind::Static, "", 7, 38, 266, 8},
    {mergeling::kSourceBar, ControlKind::Progress, "", 7, 49, 266, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 170, 70, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 115, 70, 50, 14},
};
const platform::DialogTemplate kProgress{129, "作成進行状況", 280, 91, nullptr, 0, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Mergeling のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Mergelingのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Mergeling Version 1.1.0"),
};

// Three sheets of map data joining into one.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<path d="M2 6 L11 3 L16 7 L7 10 Z" fill="#4f8fd8" stroke="#1f4f8f" stroke-width="1"/>
<path d="M2 14 L11 11 L16 15 L7 18 Z" fill="#5fb86a" stroke="#2f6f3a" stroke-width="1"/>
<path d="M2 22 L11 19 L16 23 L7 26 Z" fill="#e0a040" stroke="#8f5f10" stroke-width="1"/>
<path d="M17 9 L21 16 L17 23" fill="none" stroke="#404040" stroke-width="2"/>
<path d="M20 11 L28 8 L31 13 L23 16 Z" fill="#4f8fd8" stroke="#1f4f8f" stroke-width="1"/>
<path d="M20 16 L28 13 L31 18 L23 21 Z" fill="#5fb86a" stroke="#2f6f3a" stroke-width="1"/>
<path d="M20 21 L28 18 L31 23 L23 26 Z" fill="#e0a040" stroke="#8f5f10" stroke-width="1"/>
</svg>)";

} // namespace

// The reference is to a constant of namespace scope, so a caller may keep it.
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

} // namespace mergeling
