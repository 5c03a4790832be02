/*
 * Holds the dialogs, About texts and icon as constant data and hands them out through four small
 * functions. Each template points at its control table, so table and template have to live equally
 * long; both are namespace-scope constants here. The dialog code finds controls by the ids in
 * these tables, so an id changed here must still match its handler.
 */
#include "apps/intersector/intersector_templates.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "tools/geometry/overlay_job.h"

#include <QPixmap>

namespace intersector {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Each row gives id, kind, text, x, y, width, height and, where needed, a style. The right edge is
// 433 throughout, as in 411 + 22, 7 + 426 and 383 + 50, which leaves 7 units of margin in a width
// of 440. The three path blocks repeat every 29 units. The Group style on the first method button
// opens the radio group that the other five continue.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::Static, "対象 Shape ファイル：", 7, 7, 200, 8},
    {IDC_TARGET, ControlKind::Edit, "", 7, 18, 400, 13},
    {IDC_BROWSE_TARGET, ControlKind::PushButton, "...", 411, 18, 22, 13},
    {IDC_STATIC, ControlKind::Static, "オーバーレイ Shape ファイル：", 7, 36, 200, 8},
    {IDC_OVERLAY, ControlKind::Edit, "", 7, 47, 400, 13},
    {IDC_BROWSE_OVERLAY, ControlKind::PushButton, "...", 411, 47, 22, 13},
    {IDC_STATIC, ControlKind::Static, "結果 Shape ファイル：", 7, 65, 200, 8},
    {IDC_RESULT, ControlKind::Edit, "", 7, 76, 400, 13},
    {IDC_BROWSE_RESULT, ControlKind::PushButton, "...", 411, 76, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "計算方法：", 7, 96, 426, 68},
    {IDC_METHOD_MERGE, ControlKind::RadioButton, "結合 (マージ)", 14, 108, 150, 10, style::Group},
    {IDC_METHOD_DISSOLVE, ControlKind::RadioButton, "融合 (デイゾルブ)", 14, 121, 150, 10},
    {IDC_METHOD_INTERSECT, ControlKind::RadioButton, "交差 (論理積)", 14, 134, 150, 10},
    {IDC_METHOD_ERASE, ControlKind::RadioButton, "切り取り (論理差)", 200, 108, 180, 10},
    {IDC_METHOD_SYMDIFF, ControlKind::RadioButton, "非交差 (排他的論理和)", 200, 121, 180, 10},
    {IDC_METHOD_SIMPLIFY, ControlKind::RadioButton,
     "整形 (検証と単純化)　　　メッシュファイルでクリップ属性保存　アイデンティティ　(論理積と論理差)",
     14, 147, 410, 10},
    {IDC_STATIC, ControlKind::GroupBox, "融合オプション/交差オプション", 7, 170, 426, 30},
    {IDC_USE_FIELD, ControlKind::CheckBox, "フィルド指定", 14, 183, 60, 10},
    {IDC_FIELDS, ControlKind::ComboBox, "", 78, 181, 120, 100},
    {IDC_USE_MESH_PATH, ControlKind::CheckBox, "メッシュパス使用", 210, 183, 100, 10},
    {IDOK, ControlKind::DefPushButton, "OK", 327, 206, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 383, 206, 50, 14},
};
const platform::DialogTemplate kMain{102, "Shapeファイルのオーバーレイ計算", 440, 226, nullptr, 0, kMainControls};

// The first two ids come from the geometry library, so its job code and this table share them. The
// ids 1012 and 1002 also occur in the main dialog for other controls; an id has to be unique only
// within its own dialog. OK starts hidden, and Cancel is centred: 125 + 25 is half of 300.
const platform::DialogControl kProgressControls[] = {
    {geometry::kJobLineId, ControlKind::Static, "準備中...", 7, 7, 286, 18},
    {geometry::kJobBarId, ControlKind::Progress, "Progress1", 7, 27, 286, 12},
    {1012, ControlKind::Static, "準備中...", 7, 45, 286, 18},
    {1002, ControlKind::Progress, "", 7, 65, 286, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 180, 84, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 125, 84, 50, 14},
};
const platform::DialogTemplate kProgress{132, "変換準備", 300, 104, nullptr, 0, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Intersector のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Intersectorのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Intersector Version 1.0"),
};

// Two overlapping sheets; their common part stands out.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="3" y="3" width="18" height="18" fill="#4f8fd8" stroke="#1f4f8f" stroke-width="1.5"/>
<rect x="11" y="11" width="18" height="18" fill="#5fb86a" stroke="#2f6f3a" stroke-width="1.5"/>
<rect x="11" y="11" width="10" height="10" fill="#e05040" stroke="#801f10" stroke-width="1.5"/>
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

// Builds a new icon at each call. An icon constant at namespace scope would be built before the
// application object, which Qt pixmaps need.
QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace intersector
