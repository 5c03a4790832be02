/*
 * Gives the control table and the dialog's handlers one set of control IDs, and offers the layout,
 * About texts and icon without exposing the data behind them.
 */
#pragma once
// Attrsieve's dialog template, About texts and program picture.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace attrsieve {

inline constexpr int IDC_FIELDS = 1000;
inline constexpr int IDC_SOURCE = 1002;
inline constexpr int IDC_BROWSE_SOURCE = 1003;
inline constexpr int IDC_SQL = 1004;
inline constexpr int IDC_RESULT = 1016;
inline constexpr int IDC_BROWSE_RESULT = 1017;

const platform::DialogTemplate& MainDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace attrsieve
