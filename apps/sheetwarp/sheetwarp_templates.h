#pragma once
// Sheetwarp's resources in English and Japanese: the main dialog (102), the
// progress dialog (132), the program's own strings, the About texts and the
// program picture. The language is the one sheet_texts.h chose at start.

#include "platform/desktop/dialog_template.h"
#include "tools/common/ui/about_dlg.h"

#include <QIcon>
#include <QImage>
#include <QString>

namespace sheetwarp_app {

// Controls of dialog 102.
inline constexpr int IDC_BROWSE_SOURCE = 3;
inline constexpr int IDC_SCALE_25 = 1048, IDC_SCALE_50 = 1049, IDC_SCALE_200 = 1050;
inline constexpr int IDC_WIDTH = 1052, IDC_HEIGHT = 1053;
inline constexpr int IDC_MARGIN_LEFT = 1054, IDC_MARGIN_TOP = 1055, IDC_MARGIN_RIGHT = 1056, IDC_MARGIN_BOTTOM = 1057;
inline constexpr int IDC_MODE_ORIGINAL = 1059, IDC_MODE_USER = 1060, IDC_MODE_BLACKWHITE = 1061;
inline constexpr int IDC_PROJECTION = 1063;
inline constexpr int IDC_BITS_8 = 1065, IDC_BITS_24 = 1066;
inline constexpr int IDC_TYPE_PNG = 1070, IDC_TYPE_BMP = 1073;
inline constexpr int IDC_RATE = 1075;
inline constexpr int IDC_GEO_JGD = 1077, IDC_GEO_TOKYO = 1078;
inline constexpr int IDC_SWATCH_FIRST = 1080;
inline constexpr int IDC_FILE_LIST = 1090, IDC_SELECTED_LIST = 1091;
inline constexpr int IDC_PREVIEW = 1093;
inline constexpr int IDC_LAYER_FIRST = 1095;
inline constexpr int IDC_ADD_SELECTED = 1005, IDC_ADD_ALL = 1006, IDC_REMOVE_SELECTED = 1007, IDC_REMOVE_ALL = 1008;
inline constexpr int IDC_OUTPUT_PATH = 1105, IDC_BROWSE_OUTPUT = 1106;

// Strings of the program beyond the converter's: 1 to 8, 49, 51, and 53, the
// outcome of a conversion that failed.
inline constexpr int IDS_LATILONG = 2, IDS_RECPLANE = 3, IDS_BATCH_CANCEL = 4, IDS_BATCH_FINISH = 5,
                     IDS_FINISH = 6, IDS_CANCEL = 7, IDS_RESULT_CAPTION = 8, IDS_MAP_FOLDER = 51,
                     IDS_CONVERT_ERROR = 53, IDS_BATCH_ERROR = 54;
QString AppText(int id);

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& ProgressDialogTemplate();
const toolcommon::ToolAboutInfo& AboutInfo();
QIcon ProgramIcon();

// The 8-bit sample sheet of a scale (25, 50, 200), its pixels one layer per bit.
QImage SampleSheet(int scale);

} // namespace sheetwarp_app
