#pragma once
// Reprojector's dialog templates: the main dialog with its tab control, the
// file page, the folder page and the two progress dialogs; the program icon.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace reprojector {

inline constexpr int IDC_TAB = 1020;
// file page
inline constexpr int IDC_SOURCE_FILE = 1002;
inline constexpr int IDC_SOURCE_CRS = 1003;
inline constexpr int IDC_TARGET_FILE = 1004;
inline constexpr int IDC_TARGET_CRS = 1005;
inline constexpr int IDC_BROWSE_SOURCE_FILE = 1006;
inline constexpr int IDC_PICK_SOURCE_CRS = 1007;
inline constexpr int IDC_BROWSE_TARGET_FILE = 1008;
inline constexpr int IDC_PICK_TARGET_CRS = 1009;
// folder page
inline constexpr int IDC_SOURCE_FOLDER = 1012;
inline constexpr int IDC_FOLDER_SOURCE_CRS = 1013;
inline constexpr int IDC_TARGET_FOLDER = 1014;
inline constexpr int IDC_FOLDER_TARGET_CRS = 1015;
inline constexpr int IDC_BROWSE_SOURCE_FOLDER = 1016;
inline constexpr int IDC_PICK_FOLDER_SOURCE_CRS = 1017;
inline constexpr int IDC_BROWSE_TARGET_FOLDER = 1018;
inline constexpr int IDC_PICK_FOLDER_TARGET_CRS = 1019;

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& FilePageTemplate();
const platform::DialogTemplate& FolderPageTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const platform::DialogTemplate& FolderProgressDialogTemplate();

const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace reprojector
