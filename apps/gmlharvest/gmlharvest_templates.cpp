/*
 * Supplies the fixed parts of the Gmlharvest user interface: the control tables and templates of
 * the main and progress dialogs, the about texts and the program icon. The tables stay in an
 * unnamed namespace, and other code gets at them through the accessors at the end. Each template
 * names its control table, whose rows give an id, a kind, a text, a position, a size and, where
 * wanted, style flags. Dialog code reaches a control by its id, so the ids here and in that code
 * must agree.
 */
#include "apps/gmlharvest/gmlharvest_templates.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "tools/gmlharvest/gml_feature_converter.h"
#include "tools/gmlharvest/gml_harvest_job.h"

#include <QPixmap>

namespace gmlharvest {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Rows that share IDC_STATIC are labels and frames that cannot be told apart by id; a control that
// code must reach needs an id of its own. The first-level mesh button carries Group to open the
// radio pair and is disabled, which leaves the second level as the only choice a user can make.
const platform::DialogControl kMainControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "出力ファイル書式の指定：", 7, 4, 306, 26},
    {IDC_MESH_LEVEL1, ControlKind::RadioButton, "1次メッシュ", 16, 15, 60, 10, style::Group | style::Disabled},
    {IDC_MESH_LEVEL2, ControlKind::RadioButton, "2次メッシュ", 86, 15, 60, 10},
    {IDC_STATIC, ControlKind::GroupBox, "", 7, 34, 306, 160},
    {IDC_STATIC, ControlKind::Static, "変換元データのフォルター指定：", 14, 43, 200, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 14, 54, 266, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 284, 54, 22, 13},
    {IDC_STATIC, ControlKind::Static, "変換元パス/ファイル一覧", 14, 73, 124, 8},
    {IDC_CANDIDATES, ControlKind::ListBox, "", 14, 83, 124, 104, style::MultiSelect},
    {IDC_ADD_ALL, ControlKind::PushButton, ">>", 145, 96, 30, 14},
    {IDC_ADD_SELECTED, ControlKind::PushButton, ">", 145, 116, 30, 14},
    {IDC_REMOVE_SELECTED, ControlKind::PushButton, "<", 145, 136, 30, 14},
    {IDC_REMOVE_ALL, ControlKind::PushButton, "<<", 145, 156, 30, 14},
    {IDC_STATIC, ControlKind::Static, "変換先パス/ファイル指定", 182, 73, 124, 8},
    {IDC_CHOSEN, ControlKind::ListBox, "", 182, 83, 124, 104, style::MultiSelect},
    {IDC_STATIC, ControlKind::Static, "変換先のフォルター指定：", 7, 200, 200, 8},
    {IDC_OUTPUT_FOLDER, ControlKind::Edit, "", 7, 211, 280, 13},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", 291, 211, 22, 13},
    {IDC_STATIC, ControlKind::Static, "解凍作業フォルター指定：", 7, 230, 200, 8},
    {IDC_UNZIP_FOLDER, ControlKind::Edit, "", 7, 241, 280, 13},
    {IDC_BROWSE_UNZIP, ControlKind::PushButton, "...", 291, 241, 22, 13},
    {IDOK, ControlKind::DefPushButton, "OK", 229, 262, 40, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 273, 262, 40, 14},
};
// The size leaves a margin of 7 units at the right and the bottom: the frames end at 7 + 306 = 313
// of 320, the buttons at 262 + 14 = 276 of 283.
const platform::DialogTemplate kMain{102, "基盤地図情報の変換（GMLからShapeへ変換）", 320, 283, nullptr, 0, kMainControls};

// The OK button starts hidden, so Cancel is the only button on view until code reveals the other.
const platform::DialogControl kProgressControls[] = {
    {kArchiveTextId, ControlKind::Static, "", 7, 7, 253, 13},
    {kArchiveBarId, ControlKind::Progress, "Progress1", 7, 22, 253, 12},
    {kGmlStatusTextId, ControlKind::Static, "", 7, 40, 253, 27},
    {kGmlProgressBarId, ControlKind::Progress, "Progress2", 7, 69, 253, 12},
    {IDOK, ControlKind::DefPushButton, "OK", 155, 88, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 108, 88, 50, 14},
};
const platform::DialogTemplate kProgress{129, "作成進行状況", 267, 109, nullptr, 0, kProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Gmlharvest のバージョン情報(&A)..."),
    QStringLiteral("Gmlharvestのバージョン情報"),
    QStringLiteral("Gmlharvest Version 1.0"),
};

// A zip archive opening into a stack of mesh sheets.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="3" width="11" height="15" rx="1" fill="#d9b36c" stroke="#7a5a20" stroke-width="1"/>
<path d="M7.5 3 V15" stroke="#404040" stroke-width="1.5" stroke-dasharray="1.5 1.5"/>
<rect x="6" y="14" width="3" height="3" fill="#404040"/>
<path d="M14 10 L18 10 L18 7 L22 11.5 L18 16 L18 13 L14 13 Z" fill="#404040"/>
<path d="M16 22 L23 18 L31 22 L24 26 Z" fill="#e0a040" stroke="#8f5f10" stroke-width="1"/>
<path d="M16 18 L23 14 L31 18 L24 22 Z" fill="#5fb86a" stroke="#2f6f3a" stroke-width="1"/>
<path d="M16 14 L23 10 L31 14 L24 18 Z" fill="#4f8fd8" stroke="#1f4f8f" stroke-width="1"/>
<path d="M19.5 12 L27.5 16 M23 10 L23 18 M27 12 L20 16" stroke="#1f4f8f" stroke-width="0.6"/>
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

} // namespace gmlharvest
