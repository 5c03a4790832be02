/*
 * Describes the attribute query window as constant data: a control table with positions, the About
 * texts and an inline SVG icon, handed out by small accessors. Control IDs link the table to the
 * dialog's handlers, which find a button or field by the same number. The template and the About
 * texts are returned by reference and last for the whole program, while the icon is built on each
 * call.
 */
#include "apps/attrsieve/attrsieve_templates.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "tools/attrsieve/attrsieve_job.h"


namespace attrsieve {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Uses the template's enum value as its button's control ID. Those values must therefore differ
// from the IDC_ constants, IDOK and IDCANCEL.
constexpr int kRadio(SqlTemplate kind)
{
    return static_cast<int>(kind);
}

// After ID, kind and text come left, top, width and height, then an optional style. Rows share a
// left margin of 7 and a right edge of 295: the browse buttons start at 273 and are 22 wide. The
// Group style sits on the first radio button only, so the eight form one exclusive set.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::Static, "元Shapeファイル：", 7, 7, 120, 8},
    {IDC_SOURCE, ControlKind::Edit, "", 7, 18, 262, 13, style::ReadOnly},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 273, 18, 22, 13},
    {IDC_STATIC, ControlKind::Static, "検索用フィルド/検索識別IDフィルド選択：", 7, 37, 200, 8},
    {IDC_FIELDS, ControlKind::ComboBox, "", 7, 48, 150, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::GroupBox, "SQL検索/抽出方法例：", 7, 67, 288, 42},
    {kRadio(SqlTemplate::CountSum), ControlKind::RadioButton, "件数/合計", 14, 79, 66, 10, style::Group},
    {kRadio(SqlTemplate::MaxMin), ControlKind::RadioButton, "最大/最小", 84, 79, 66, 10},
    {kRadio(SqlTemplate::Group), ControlKind::RadioButton, "グループ別", 154, 79, 66, 10},
    {kRadio(SqlTemplate::Like), ControlKind::RadioButton, "部分一致", 224, 79, 66, 10},
    {kRadio(SqlTemplate::Between), ControlKind::RadioButton, "範囲", 14, 93, 66, 10},
    {kRadio(SqlTemplate::Floor), ControlKind::RadioButton, "切り捨て", 84, 93, 66, 10},
    {kRadio(SqlTemplate::Histogram), ControlKind::RadioButton, "度数分布", 154, 93, 66, 10},
    {kRadio(SqlTemplate::User), ControlKind::RadioButton, "自由入力", 224, 93, 66, 10},
    {IDC_STATIC, ControlKind::Static, "SQL文字列：", 7, 115, 120, 8},
    {IDC_SQL, ControlKind::Edit, "", 7, 126, 288, 62, style::MultiLine | style::WantReturn},
    {IDC_STATIC, ControlKind::Static, "結果保存ファイル：", 7, 194, 120, 8},
    {IDC_RESULT, ControlKind::Edit, "", 7, 205, 262, 13},
    {IDC_BROWSE_RESULT, ControlKind::PushButton, "...", 273, 205, 22, 13},
    {IDOK, ControlKind::DefPushButton, "実行", 187, 226, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "終了", 245, 226, 50, 14},
};
// The size follows from the table plus a margin of 7: 295 + 7 = 302 across, and 226 + 14 + 7 = 247
// down. A control moved past those edges needs a larger window.
const platform::DialogTemplate kMain{102, "Shapeファイルの属性検索", 302, 247, "MS UI Gothic", 9, kMainControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("バージョン情報 Attrsieve(&A)..."),
    QStringLiteral("Attrsieve のバージョン情報"),
    QStringLiteral("Attrsieve Version 1.0"),
};

// A table whose rows pass a funnel: records picked by a condition.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="3" width="17" height="22" fill="#ffffff" stroke="#404040" stroke-width="1.2"/>
<path d="M2 9 H19 M2 15 H19 M2 20 H19 M9 3 V25" stroke="#808080" stroke-width="1"/>
<rect x="2.6" y="15.6" width="15.8" height="3.8" fill="#f0c040"/>
<path d="M15 12 H31 L25 20 V28 L21 30 V20 Z" fill="#4f8fd8" stroke="#1f4f8f" stroke-width="1.2"/>
</svg>)";

} // namespace

const platform::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}

const toolcommon::ToolAboutInfo& AboutInfo()
{
    return kAbout;
}

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace attrsieve
