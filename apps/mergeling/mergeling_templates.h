#pragma once
// Mergeling's resources: the main dialog (102), the progress dialog (129),
// the About texts and the program icon (128).

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace mergeling {

// Controls of dialog 102.
inline constexpr int IDC_SOURCE_FOLDER = 1002;
inline constexpr int IDC_BROWSE_SOURCE = 1003;
inline constexpr int IDC_NAME_FROM_SHAPE = 1004;
inline constexpr int IDC_NAME_FROM_ZIP = 1005;
inline constexpr int IDC_NAME_NONE = 1006;
inline constexpr int IDC_DESTINATION = 1014;
inline constexpr int IDC_CANDIDATES = 1015;
inline constexpr int IDC_CHOSEN = 1016;
inline constexpr int IDC_BROWSE_OUTPUT = 1017;
inline constexpr int IDC_ADD_ALL = 1018;
inline constexpr int IDC_ADD_SELECTED = 1019;
inline constexpr int IDC_REMOVE_SELECTED = 1020;
inline constexpr int IDC_REMOVE_ALL = 1021;

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace mergeling
