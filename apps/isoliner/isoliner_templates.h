/*
 * Control ids and accessors that tie Isoliner's dialog code to its layout. A control is looked up
 * by the id given to it here, so an id has to match between the layout, the dialog code and the
 * tests.
 */
#pragma once
// Isoliner's resources: the main dialog (102), the progress dialog (129),
// the About texts and the program icon.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace isoliner {

inline constexpr int IDC_SOURCE_FOLDER = 1002;
inline constexpr int IDC_BROWSE_SOURCE = 1003;
inline constexpr int IDC_KIND_SRTM = 1004;
inline constexpr int IDC_KIND_GML25000 = 1005;
// Not next to the other two kinds: a range from 1004 to 1060 would also span the list, folder and
// button ids between them.
inline constexpr int IDC_KIND_FGD = 1060;
inline constexpr int IDC_OUTPUT_FOLDER = 1014;
inline constexpr int IDC_CANDIDATES = 1015;
inline constexpr int IDC_CHOSEN = 1016;
inline constexpr int IDC_BROWSE_OUTPUT = 1017;
inline constexpr int IDC_ADD_ALL = 1018;
inline constexpr int IDC_ADD_SELECTED = 1019;
inline constexpr int IDC_REMOVE_SELECTED = 1020;
inline constexpr int IDC_REMOVE_ALL = 1021;
inline constexpr int IDC_BASE = 1024;
inline constexpr int IDC_INTERVAL = 1025;
inline constexpr int IDC_USE_PARAMETERS = 1059;

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace isoliner
