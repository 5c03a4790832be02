/*
 * Holds the constant tables from which the query and progress dialogs are laid out, with the About
 * texts and an icon drawn from SVG text. The dialog code fetches them through the four accessors
 * and finds the controls again by id. A control id must therefore stay the same in the table and
 * in the code that uses it.
 */
#include "apps/geofilter/geofilter_templates.h"

#include "platform/desktop/button_ids.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/geometry/geofilter_query.h"

namespace geofilter {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Each row gives id, kind, text, x, y, width and height. The three path groups repeat every 29
// units (edits at 18, 47 and 76) and the relations every 13 (108 to 160). The last relation ends
// at 170, inside the group box that ends at 96 + 82 = 178, so a further one needs a taller box and
// dialog.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::Static, "領域対象(A)Shape ファイル：", 7, 7, 200, 8},
    {IDC_AREA, ControlKind::Edit, "", 7, 18, 300, 13},
    {IDC_BROWSE_AREA, ControlKind::PushButton, "...", 311, 18, 22, 13},
    {IDC_STATIC, ControlKind::Static, "検索対象(B)Shape ファイル：", 7, 36, 200, 8},
    {IDC_SEARCH, ControlKind::Edit, "", 7, 47, 300, 13},
    {IDC_BROWSE_SEARCH, ControlKind::PushButton, "...", 311, 47, 22, 13},
    {IDC_STATIC, ControlKind::Static, "結果 Shape ファイル：", 7, 65, 200, 8},
    {IDC_RESULT, ControlKind::Edit, "", 7, 76, 300, 13},
    {IDC_BROWSE_RESULT, ControlKind::PushButton, "...", 311, 76, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "検索方法", 7, 96, 326, 82},
    {IDC_TOUCHES, ControlKind::CheckBox, " 接する。共通の境界線がある。", 14, 108, 300, 10},
    {IDC_OVERLAPS, ControlKind::CheckBox, " 重なる。部分含む。AとBが交差領域がある。", 14, 121, 300, 10},
    {IDC_CONTAINS, ControlKind::CheckBox, " 含む。完全に含む。AがBを含む。", 14, 134, 300, 10},
    {IDC_WITHIN, ControlKind::CheckBox, " 含まれる。完全に含まれる。 BがAを含む。", 14, 147, 300, 10},
    {IDC_INTERSECTS, ControlKind::CheckBox, " 交わる。接触。部分含む。完全に含む。完全に含まれる。", 14, 160, 310, 10},
    {IDOK, ControlKind::DefPushButton, "OK", 227, 184, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 283, 184, 50, 14},
};
// The width of 340 leaves a margin of 7 beyond the right edge of the browse buttons, 311 + 22 =
// 333.
const platform::DialogTemplate kMain{102, "Shapeファイル空間検索", 340, 204, "MS UI Gothic", 9, kMainControls};

// Two pairs of text and bar, the upper for the whole job and the lower for the running query.
// Their ids come from the geometry header, not from this dialog's own list. OK exists but is
// hidden, so the user sees Cancel alone.
const platform::DialogControl kProgressControls[] = {
    {geometry::kQueryJobLineId, ControlKind::Static, "準備中...", 7, 7, 236, 18},
    {geometry::kQueryJobBarId, ControlKind::Progress, "", 7, 27, 236, 10},
    {geometry::kQueryLineId, ControlKind::Static, "準備中...", 7, 43, 236, 18},
    {geometry::kQueryBarId, ControlKind::Progress, "", 7, 63, 236, 10},
    {IDOK, ControlKind::DefPushButton, "OK", 7, 80, 20, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 193, 80, 50, 14},
};
const platform::DialogTemplate kProgress{129, "作業状況", 250, 100, "MS Shell Dlg", 8, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("バージョン情報 Geofilter(&A)..."),
    QStringLiteral("Geofilter のバージョン情報"),
    QStringLiteral("Geofilter Version 1.0"),
};

// A sheet of shapes with those that meet the search area picked out.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="2" width="28" height="28" fill="#f4f1e4" stroke="#7a7358" stroke-width="1.5"/>
<rect x="9" y="9" width="14" height="14" fill="none" stroke="#c03828" stroke-width="2" stroke-dasharray="3 2"/>
<circle cx="7" cy="25" r="3" fill="#9aa3ad"/>
<circle cx="25" cy="6" r="3" fill="#9aa3ad"/>
<circle cx="14" cy="14" r="3.2" fill="#2f7fd0"/>
<circle cx="20" cy="19" r="3.2" fill="#2f7fd0"/>
</svg>)";

} // namespace

// The reference points to a constant that lives as long as the program, so callers may keep it.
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

// Makes the icon on each call. Qt's pixmaps need a running QGuiApplication, so an icon must not
// become a constant beside the tables, which are set up before main.
QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace geofilter
