#pragma once
// Geofilter's resources: the query dialog (102), the progress dialog (129),
// the About texts and the program icon.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace geofilter {

// Controls of dialog 102.
inline constexpr int IDC_AREA = 1000;
inline constexpr int IDC_SEARCH = 1001;
inline constexpr int IDC_RESULT = 1002;
inline constexpr int IDC_BROWSE_AREA = 1003;
inline constexpr int IDC_BROWSE_SEARCH = 1004;
inline constexpr int IDC_BROWSE_RESULT = 1005;
inline constexpr int IDC_TOUCHES = 1006;
inline constexpr int IDC_OVERLAPS = 1007;
inline constexpr int IDC_CONTAINS = 1008;
inline constexpr int IDC_WITHIN = 1009;
inline constexpr int IDC_INTERSECTS = 1014;

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace geofilter
