/*
 * Lays out Reprojector's windows as constant tables and hands them out through the accessors at
 * the end, which are the way in because the tables sit in an unnamed namespace. Each dialog is an
 * array of controls paired with a template that adds the caption and size. Control ids tie the
 * tables to the code that drives them: the page ids come from this program's header, those of the
 * bars and progress texts from the reprojection code.
 */
#include "apps/reprojector/reprojector_templates.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "tools/conversion/reprojection/reprojector_jobs.h"


namespace reprojector {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Captions share this one id, so none can be picked out by it. A label whose text must change at
// run time needs an id of its own, as the progress texts have.
constexpr int IDC_STATIC = -1;

// The tab's right edge (7 + 316 = 323) meets that of the 終了 button (268 + 55), so a change of
// width must move both.
const platform::DialogControl kMainControls[] = {
    {IDC_TAB, ControlKind::Tab, "", 7, 7, 316, 150},
    {IDOK, ControlKind::DefPushButton, "変換", 206, 164, 55, 14},
    {IDCANCEL, ControlKind::PushButton, "終了", 268, 164, 55, 14},
};

// Three-part rows repeat every 29 units: caption at 7, edit and button 10 lower. The button ends
// at 283 + 20 = 303, leaving the left margin of 7 again on a page 310 wide.
const platform::DialogControl kFileControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元 Shape/TIFF ファイル：", 7, 7, 200, 8},
    {IDC_SOURCE_FILE, ControlKind::Edit, "", 7, 17, 272, 12},
    {IDC_BROWSE_SOURCE_FILE, ControlKind::PushButton, "...", 283, 17, 20, 12},
    {IDC_STATIC, ControlKind::Static, "変換元地理座標系　/　投影系：", 7, 36, 200, 8},
    {IDC_SOURCE_CRS, ControlKind::Edit, "", 7, 46, 272, 12},
    {IDC_PICK_SOURCE_CRS, ControlKind::PushButton, "...", 283, 46, 20, 12},
    {IDC_STATIC, ControlKind::Static, "変換先 Shape/TIFF ファイル：", 7, 65, 200, 8},
    {IDC_TARGET_FILE, ControlKind::Edit, "", 7, 75, 272, 12},
    {IDC_BROWSE_TARGET_FILE, ControlKind::PushButton, "...", 283, 75, 20, 12},
    {IDC_STATIC, ControlKind::Static, "変換先地理座標系 / 投影系：", 7, 94, 200, 8},
    {IDC_TARGET_CRS, ControlKind::Edit, "", 7, 104, 272, 12},
    {IDC_PICK_TARGET_CRS, ControlKind::PushButton, "...", 283, 104, 20, 12},
};

// Same geometry as the file page, so fields don't jump when the tab changes, but with separate ids
// for its edits and buttons.
const platform::DialogControl kFolderControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元 Shape/TIFF フォルター：", 7, 7, 200, 8},
    {IDC_SOURCE_FOLDER, ControlKind::Edit, "", 7, 17, 272, 12},
    {IDC_BROWSE_SOURCE_FOLDER, ControlKind::PushButton, "...", 283, 17, 20, 12},
    {IDC_STATIC, ControlKind::Static, "変換元地理座標系　/　投影系：", 7, 36, 200, 8},
    {IDC_FOLDER_SOURCE_CRS, ControlKind::Edit, "", 7, 46, 272, 12},
    {IDC_PICK_FOLDER_SOURCE_CRS, ControlKind::PushButton, "...", 283, 46, 20, 12},
    {IDC_STATIC, ControlKind::Static, "変換先 Shape/TIFF フォルター：", 7, 65, 200, 8},
    {IDC_TARGET_FOLDER, ControlKind::Edit, "", 7, 75, 272, 12},
    {IDC_BROWSE_TARGET_FOLDER, ControlKind::PushButton, "...", 283, 75, 20, 12},
    {IDC_STATIC, ControlKind::Static, "変換先地理座標系 / 投影系：", 7, 94, 200, 8},
    {IDC_FOLDER_TARGET_CRS, ControlKind::Edit, "", 7, 104, 272, 12},
    {IDC_PICK_FOLDER_TARGET_CRS, ControlKind::PushButton, "...", 283, 104, 20, 12},
};

// OK starts hidden while Cancel sits centred: 122 + 56 / 2 = 150, half of the width of 300.
const platform::DialogControl kProgressControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 200, 52, 50, 14, style::Hidden},
    {reprojection::kBarId, ControlKind::Progress, "", 7, 7, 286, 12},
    {reprojection::kTextId, ControlKind::Static, "準備中...", 7, 24, 286, 22},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 122, 52, 56, 14},
};

// Two bar and text pairs, the folder's above the file's. Only the file text starts filled.
const platform::DialogControl kFolderProgressControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 200, 100, 50, 14, style::Hidden},
    {reprojection::kFolderBarId, ControlKind::Progress, "", 7, 7, 286, 12},
    {reprojection::kFolderTextId, ControlKind::Static, "", 7, 23, 286, 30},
    {reprojection::kFileBarId, ControlKind::Progress, "", 7, 58, 286, 12},
    {reprojection::kFileTextId, ControlKind::Static, "準備中...", 7, 74, 286, 20},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 122, 100, 56, 14},
};

// The two pages have no caption and pass a final true that the other templates leave at its
// default. At 310 by 130 they fit in the 316 by 150 tab control, with 20 units of height over for
// the tab strip.
const platform::DialogTemplate kMain{137, "Shape/TIFFファイル投影変換", 330, 185, nullptr, 0, kMainControls};
const platform::DialogTemplate kFilePage{102, "", 310, 130, nullptr, 0, kFileControls, true};
const platform::DialogTemplate kFolderPage{136, "", 310, 130, nullptr, 0, kFolderControls, true};
const platform::DialogTemplate kProgress{132, "変換準備", 300, 73, nullptr, 0, kProgressControls};
const platform::DialogTemplate kFolderProgress{138, "変換準備", 300, 121, nullptr, 0, kFolderProgressControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("バージョン情報 Reprojector(&A)..."),
    QStringLiteral("Reprojector のバージョン情報"),
    QStringLiteral("Reprojector Version 1.0"),
};

// A grid of meridians and parallels bent into another: one system into another.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="2" width="14" height="14" fill="#e8f0fa" stroke="#1f4f8f" stroke-width="1.2"/>
<path d="M2 9 H16 M9 2 V16" stroke="#4f8fd8" stroke-width="1"/>
<path d="M16 18 Q23 14 30 18 L28 30 Q22 27 16 30 Z" fill="#f8e8c0" stroke="#8f5f1f" stroke-width="1.2"/>
<path d="M16.5 24 Q23 20.5 29 24 M23 16 L22 28.5" stroke="#c08030" stroke-width="1" fill="none"/>
<path d="M12 20 Q11 26 17 23" stroke="#303030" stroke-width="1.4" fill="none"/>
<path d="M14.5 21 L17 23 L14 24.5" stroke="#303030" stroke-width="1.4" fill="none"/>
</svg>)";

} // namespace

// These references point at objects with static storage, so a caller may keep them for the life of
// the program.
const platform::DialogTemplate& MainDialogTemplate() { return kMain; }
const platform::DialogTemplate& FilePageTemplate() { return kFilePage; }
const platform::DialogTemplate& FolderPageTemplate() { return kFolderPage; }
const platform::DialogTemplate& ProgressDialogTemplate() { return kProgress; }
const platform::DialogTemplate& FolderProgressDialogTemplate() { return kFolderProgress; }
const toolcommon::ToolAboutInfo& AboutInfo() { return kAbout; }

// Unlike the accessors above, this builds a new icon from the SVG text on each call.
QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace reprojector
