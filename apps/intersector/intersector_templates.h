/*
 * Ties the control tables to the dialog code: both sides use these ids, so a number changed here
 * moves both together.
 */
#pragma once
// Intersector's resources: the main dialog (102), the progress dialog (132),
// the About texts (136) and the program icon.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace intersector {

// Controls of dialog 102.
inline constexpr int IDC_TARGET = 1002;
inline constexpr int IDC_OVERLAY = 1003;
inline constexpr int IDC_RESULT = 1004;
inline constexpr int IDC_BROWSE_TARGET = 1006;
inline constexpr int IDC_BROWSE_OVERLAY = 1007;
inline constexpr int IDC_BROWSE_RESULT = 1008;
inline constexpr int IDC_FIELDS = 1010;
// The six method ids must stay consecutive and in this order, as the dialog loops over them and
// computes the method number from the distance to this one.
inline constexpr int IDC_METHOD_MERGE = 1012;
inline constexpr int IDC_METHOD_DISSOLVE = 1013;
inline constexpr int IDC_METHOD_INTERSECT = 1014;
inline constexpr int IDC_METHOD_ERASE = 1015;
inline constexpr int IDC_METHOD_SYMDIFF = 1016;
inline constexpr int IDC_METHOD_SIMPLIFY = 1017;
inline constexpr int IDC_USE_FIELD = 1027;
inline constexpr int IDC_USE_MESH_PATH = 1033;

// The references point to constants that live until the program ends.
const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace intersector
