/*
 * Gives the template rows, the dialog's handlers and the tests one shared set of control ids, with
 * access to the resources built from them. A control is found by its number alone, so two controls
 * of the dialog must not share one of these values.
 */
#pragma once
// Reliefmaker's resources: the main dialog (102), the progress dialog, the
// About texts and the program icon.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>

namespace reliefmaker {

// Controls of dialog 102.
inline constexpr int IDC_SOURCE_FOLDER = 1002;
inline constexpr int IDC_BROWSE_SOURCE = 1003;
// First end of the radio range given to CheckRadioButton, whose other end is IDC_SOURCE_ALOS. The
// ids 1005 and 1006 lie between 1004 and 1060; a new source radio must do so too.
inline constexpr int IDC_SOURCE_GSI_DEM = 1004;
inline constexpr int IDC_SOURCE_SRTM = 1005;
inline constexpr int IDC_SOURCE_CD = 1006;
inline constexpr int IDC_DEM_FOLDER = 1009;
inline constexpr int IDC_SEA_LEVEL_ZERO = 1010;
inline constexpr int IDC_BROWSE_DEM = 1011;
inline constexpr int IDC_OUTPUT_FOLDER = 1014;
inline constexpr int IDC_CANDIDATES = 1015;
inline constexpr int IDC_CHOSEN = 1016;
inline constexpr int IDC_BROWSE_OUTPUT = 1017;
inline constexpr int IDC_ADD_ALL = 1018;
inline constexpr int IDC_ADD_SELECTED = 1019;
inline constexpr int IDC_REMOVE_SELECTED = 1020;
inline constexpr int IDC_REMOVE_ALL = 1021;
inline constexpr int IDC_Z_FACTOR = 1023;
inline constexpr int IDC_SUN_ALTITUDE = 1024;
inline constexpr int IDC_SUN_AZIMUTH = 1025;
inline constexpr int IDC_COLOR_SETTINGS = 1029;
inline constexpr int IDC_COLOR_BAR = 1058;
inline constexpr int IDC_ECW_OUTPUT = 1059;
inline constexpr int IDC_SOURCE_ALOS = 1060;
inline constexpr int IDC_WEB_MERCATOR = 1061;
inline constexpr int IDC_SAVE_DEM = 1062;
// Has an id of its own because OnSaveDem enables and disables it.
inline constexpr int IDC_DEM_LABEL = 1063;

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

} // namespace reliefmaker
