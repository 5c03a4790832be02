/*
 * Describes the look of Pointforge's main window, its seven tab pages and the field setup dialog
 * as constant tables, and supplies the about texts and the program icon. Each dialog is a pair: an
 * array of controls, then a template that adds the caption, size and font and refers to that
 * array, so the array has to come first. The tables have internal linkage, and other code reaches
 * them through the accessor functions at the end, which hand out references. Nothing here reacts
 * to the user; control IDs are the link to the code that fills, reads and enables the controls.
 */
#include "apps/pointforge/pointforge_templates.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "tools/pointforge/pointforge_common.h"


namespace pointforge {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Each row gives ID, kind, text, x, y, width and height, with an optional style at the end. The
// values are positional, so a swapped pair still compiles and only shows on screen. The tab
// control ends at 7 + 224 = 231, which leaves 5 units before the button row at 236.
const platform::DialogControl kMainControls[] = {
    {IDC_TAB, ControlKind::Tab, "", 7, 7, 256, 224},
    {IDOK, ControlKind::DefPushButton, "変換", 7, 236, 50, 18},
    {IDCANCEL, ControlKind::PushButton, "閉じる", 67, 236, 50, 18},
    {IDC_STATUS, ControlKind::Static, "", 125, 239, 29, 14},
    {IDC_PROGRESS, ControlKind::Progress, "", 156, 238, 106, 11},
};
// The tab control, 256 by 224, has to hold pages of 247 by 206, which leaves 9 units across and 18
// down for its border and tab strip. Enlarging a page means enlarging the tab control and this
// window with it.
const platform::DialogTemplate kMain{102, "外部データよりShapeファイルへ変換", 270, 257, "ＭＳ Ｐゴシック", 9, kMainControls};

// Labels, notes and group boxes share IDC_STATIC, so one of them cannot be singled out by ID; give
// a control its own ID before code has to change it. Group marks the first button of a radio set,
// which keeps the shape type and the coordinate form separate choices as long as the rows stay in
// this order. Only point output can be chosen here, and the output path can be neither typed nor
// browsed for: its box is read-only and its button hidden and disabled.
const platform::DialogControl kDbfControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元DBFﾌｧｲﾙ名：", 7, 7, 120, 8},
    {IDC_DBF_INPUT, ControlKind::Edit, "", 7, 17, 206, 13},
    {IDC_DBF_BROWSE, ControlKind::PushButton, "...", 217, 17, 22, 13},
    {IDC_STATIC, ControlKind::Static, "保存Shapeﾌｧｲﾙ名：", 7, 35, 120, 8},
    {IDC_DBF_OUTPUT, ControlKind::Edit, "", 7, 45, 206, 13, style::ReadOnly},
    {IDC_DBF_OUTPUT_BROWSE, ControlKind::PushButton, "...", 217, 45, 22, 13, style::Hidden | style::Disabled},
    {IDC_STATIC, ControlKind::GroupBox, "Shapeﾀｲﾌﾟ指定", 7, 63, 232, 25},
    {IDC_DBF_POINT, ControlKind::RadioButton, "ﾎﾟｲﾝﾄ", 15, 74, 60, 10, style::Group},
    {IDC_DBF_POLYLINE, ControlKind::RadioButton, "ﾎﾟﾘﾗﾝ", 85, 74, 60, 10, style::Disabled},
    {IDC_DBF_POLYGON, ControlKind::RadioButton, "ﾎﾟﾘｺﾞﾝ", 155, 74, 60, 10, style::Disabled},
    {IDC_STATIC, ControlKind::GroupBox, "ﾌｨﾙﾄﾞの指定", 7, 92, 232, 30},
    {IDC_STATIC, ControlKind::Static, "X（経度）", 15, 106, 36, 8},
    {IDC_DBF_X, ControlKind::ComboBox, "", 52, 104, 66, 100},
    {IDC_STATIC, ControlKind::Static, "Y（緯度）", 127, 106, 36, 8},
    {IDC_DBF_Y, ControlKind::ComboBox, "", 164, 104, 66, 100},
    {IDC_STATIC, ControlKind::GroupBox, "位置（XY/緯度経度）ﾃﾞｰﾀ書式", 7, 126, 232, 25},
    {IDC_DBF_DMS, ControlKind::RadioButton, "DDMMSS.SS　(度分秒)", 15, 137, 100, 10, style::Group},
    {IDC_DBF_DECIMAL, ControlKind::RadioButton, "DD.DDDDDD　(度/ﾒｰﾄﾙ)", 118, 137, 118, 10},
    {IDC_STATIC, ControlKind::Static,
     "○元データはDBFファイルが必要。ファルは項目行及び複数データ行より構成し、項目行は縦（Y/緯度）、横（X/経度）及び属性列を含む。 ",
     7, 157, 232, 28},
    {IDC_STATIC, ControlKind::Static, "○行数によりポイントを作成する。", 7, 188, 232, 10},
};
// The closing true is set on the tab pages, which also have an empty caption. The main window and
// the field setup dialog have captions of their own and leave that value at its default.
const platform::DialogTemplate kDbfPage{133, "", 247, 206, "ＭＳ Ｐゴシック", 9, kDbfControls, true};

// This page has the most controls, so its rows are packed closer than on the others: it starts at
// y = 4 and its last note ends at 184 + 19 = 203 of 206. A new row needs space taken from the
// notes. The combo boxes are 100 high although the next group box starts 18 units below their top;
// as in Windows dialog resources, that height takes in the dropped list. Unlike on the DBF page,
// all three shape types are enabled and the output path can be edited.
const platform::DialogControl kCsvControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元CSVファイル名：", 7, 4, 120, 8},
    {IDC_CSV_INPUT, ControlKind::Edit, "", 7, 13, 206, 12},
    {IDC_CSV_BROWSE, ControlKind::PushButton, "...", 217, 13, 22, 12},
    {IDC_STATIC, ControlKind::Static, "保存Shapeファイル名：", 7, 28, 120, 8},
    {IDC_CSV_OUTPUT, ControlKind::Edit, "", 7, 37, 206, 12},
    {IDC_CSV_OUTPUT_BROWSE, ControlKind::PushButton, "...", 217, 37, 22, 12},
    {IDC_STATIC, ControlKind::GroupBox, "Shapeﾀｲﾌﾟ指定", 7, 52, 112, 24},
    {IDC_CSV_POINT, ControlKind::RadioButton, "ﾎﾟｲﾝﾄ", 12, 62, 34, 10, style::Group},
    {IDC_CSV_POLYLINE, ControlKind::RadioButton, "ﾎﾟﾘﾗﾝ", 47, 62, 34, 10},
    {IDC_CSV_POLYGON, ControlKind::RadioButton, "ﾎﾟﾘｺﾞﾝ", 82, 62, 36, 10},
    {IDC_STATIC, ControlKind::GroupBox, "XY順番の指定", 123, 52, 116, 24},
    {IDC_STATIC, ControlKind::Static, "X（経度）", 127, 63, 30, 8},
    {IDC_CSV_X, ControlKind::ComboBox, "", 157, 61, 24, 100},
    {IDC_STATIC, ControlKind::Static, "Y（緯度）", 184, 63, 30, 8},
    {IDC_CSV_Y, ControlKind::ComboBox, "", 213, 61, 24, 100},
    {IDC_STATIC, ControlKind::GroupBox, "位置（XY/経度緯度）データ書式", 7, 79, 232, 24},
    {IDC_CSV_DMS, ControlKind::RadioButton, "DDMMSS.SS　(度分秒)", 12, 89, 100, 10, style::Group},
    {IDC_CSV_DECIMAL, ControlKind::RadioButton, "DD.DDDDDD　(度/ﾒｰﾄﾙ)", 116, 89, 120, 10},
    {IDC_STATIC, ControlKind::GroupBox, "ポイント項目区切り", 7, 106, 80, 26},
    {IDC_CSV_ITEM_SEPARATORS, ControlKind::Edit, "", 12, 116, 70, 12},
    {IDC_STATIC, ControlKind::GroupBox, "ポリラン/ポリゴン組区切り", 91, 106, 80, 26},
    {IDC_CSV_GROUP_SEPARATORS, ControlKind::Edit, "", 96, 116, 70, 12},
    {IDC_STATIC, ControlKind::GroupBox, "属性表", 175, 106, 64, 26},
    {IDC_CSV_FIELDS, ControlKind::PushButton, "属性表設定", 180, 115, 54, 14},
    {IDC_STATIC, ControlKind::Static,
     "○元データはCSVファイルが必要。ポイントファルは項目行及びデータ行により構成する。ポリラン/ポリコンは複数データ組より構成し、データ数/属性を含み、座標位置は横（X/経度）、縦（Y/緯度）の固定順番になり、組区きり文字（1文字）が必要、組の先頭行に置く必要である。",
     7, 136, 232, 46},
    {IDC_STATIC, ControlKind::Static, "○行数によりポイントを作成する。1組データは個数行及びデータ行により、ポリラン/ポリゴンに対応する。", 7,
     184, 232, 19},
};
const platform::DialogTemplate kCsvPage{130, "", 247, 206, "ＭＳ Ｐゴシック", 9, kCsvControls, true};

// For the Custom kind the text slot names the control class to create instead of a caption, so it
// must not be translated or reworded. IDOK and IDCANCEL are used by the main window too; IDs need
// to be unique only within one dialog.
const platform::DialogControl kFieldControls[] = {
    {IDC_FIELD_GRID, ControlKind::Custom, "MFCGridCtrl", 7, 7, 231, 150, style::Border},
    {IDOK, ControlKind::DefPushButton, "OK", 130, 162, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 188, 162, 50, 14},
};
// This is the one template with another font and size. Dialog units scale with the font, so
// lengths here should not be compared directly with those of the pages.
const platform::DialogTemplate kFieldSetup{136, "インポート属性項目の設定", 245, 183, "MS Shell Dlg", 8, kFieldControls};

// Polygon is shown but disabled, which leaves points or a polyline. There are no coordinate form
// buttons or X and Y choices as on the DBF and CSV pages, and the page class accordingly keeps no
// such fields.
const platform::DialogControl kNmeaControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元LOGファイル名：", 7, 7, 120, 8},
    {IDC_NMEA_INPUT, ControlKind::Edit, "", 7, 17, 206, 13},
    {IDC_NMEA_BROWSE, ControlKind::PushButton, "...", 217, 17, 22, 13},
    {IDC_STATIC, ControlKind::Static, "保存Shapeファイル名：", 7, 35, 120, 8},
    {IDC_NMEA_OUTPUT, ControlKind::Edit, "", 7, 45, 206, 13},
    {IDC_NMEA_OUTPUT_BROWSE, ControlKind::PushButton, "...", 217, 45, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "Shapeタイプ指定", 7, 63, 232, 25},
    {IDC_NMEA_POINT, ControlKind::RadioButton, "ﾎﾟｲﾝﾄ", 15, 74, 60, 10, style::Group},
    {IDC_NMEA_POLYLINE, ControlKind::RadioButton, "ﾎﾟﾘﾗﾝ", 85, 74, 60, 10},
    {IDC_NMEA_POLYGON, ControlKind::RadioButton, "ﾎﾟﾘｺﾞﾝ", 155, 74, 60, 10, style::Disabled},
    {IDC_STATIC, ControlKind::Static,
     "○元データはGPS LOGファイルが必要。ポイントデータを選択した場合、緯度、経度、高度、日付、時間は属性DBFファイルへ書き込む。",
     7, 96, 232, 28},
    {IDC_STATIC, ControlKind::Static, "○ポイント或いはポリランを作成する。1つのファイルデータは1つポリランはを作成する。", 7, 128,
     232, 20},
};
const platform::DialogTemplate kNmeaPage{131, "", 247, 206, "ＭＳ Ｐゴシック", 9, kNmeaControls, true};

// Positions, sizes and styles match the NMEA page row for row; only the IDs and texts differ. A
// layout change to one page usually belongs in the other as well.
const platform::DialogControl kGpxControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元GPXファイル名：", 7, 7, 120, 8},
    {IDC_GPX_INPUT, ControlKind::Edit, "", 7, 17, 206, 13},
    {IDC_GPX_BROWSE, ControlKind::PushButton, "...", 217, 17, 22, 13},
    {IDC_STATIC, ControlKind::Static, "保存Shapeファイル名：", 7, 35, 120, 8},
    {IDC_GPX_OUTPUT, ControlKind::Edit, "", 7, 45, 206, 13},
    {IDC_GPX_OUTPUT_BROWSE, ControlKind::PushButton, "...", 217, 45, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "Shapeタイプ指定", 7, 63, 232, 25},
    {IDC_GPX_POINT, ControlKind::RadioButton, "ﾎﾟｲﾝﾄ", 15, 74, 60, 10, style::Group},
    {IDC_GPX_POLYLINE, ControlKind::RadioButton, "ﾎﾟﾘﾗﾝ", 85, 74, 60, 10},
    {IDC_GPX_POLYGON, ControlKind::RadioButton, "ﾎﾟﾘｺﾞﾝ", 155, 74, 60, 10, style::Disabled},
    {IDC_STATIC, ControlKind::Static,
     "○元データはGPS GPXファイルが必要。ポイントデータを作成する場合、緯度、経度、高度、日付、時間は属性DBFファイルへ書き込む。",
     7, 96, 232, 28},
    {IDC_STATIC, ControlKind::Static, "○ポリランを作成する場合、1つのファイルデータは1つポリランはを作成する。属性データがない。", 7,
     128, 232, 20},
};
const platform::DialogTemplate kGpxPage{134, "", 247, 206, "ＭＳ Ｐゴシック", 9, kGpxControls, true};

// The source is a folder, not a file. The thumbnail box sits in line with the two radio buttons
// but is a check box, so it can be combined with either of them.
const platform::DialogControl kJpegControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元JPGパス名：", 7, 7, 120, 8},
    {IDC_JPG_FOLDER, ControlKind::Edit, "", 7, 17, 206, 13},
    {IDC_JPG_BROWSE, ControlKind::PushButton, "...", 217, 17, 22, 13},
    {IDC_STATIC, ControlKind::Static, "保存Shapeファイル名：", 7, 35, 120, 8},
    {IDC_JPG_OUTPUT, ControlKind::Edit, "", 7, 45, 206, 13},
    {IDC_JPG_OUTPUT_BROWSE, ControlKind::PushButton, "...", 217, 45, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "ファイル作成オプション", 7, 63, 232, 25},
    {IDC_JPG_POINT, ControlKind::RadioButton, "ポイント", 15, 74, 60, 10, style::Group},
    {IDC_JPG_POLYLINE, ControlKind::RadioButton, "ポリラン", 85, 74, 60, 10},
    {IDC_JPG_THUMBNAILS, ControlKind::CheckBox, "サムネイル", 155, 74, 70, 10},
    {IDC_STATIC, ControlKind::Static,
     "○元データは位置情報付きJPG画像が必要である。JPGファイルのフォルターを指定し、ポイントとポリランを作成する。ポイントデータは、緯度、経度、高度、日付、時間は属性DBFファイルへ書き込む。ポリランも作成する場合、ID番号のみを属性へ記録する",
     7, 96, 232, 46},
    {IDC_STATIC, ControlKind::Static, "○縮小写真のサムネイルも作成し、同じフォルターに保存する。", 7, 146, 232, 20},
};
const platform::DialogTemplate kJpegPage{138, "", 247, 206, "ＭＳ Ｐゴシック", 9, kJpegControls, true};

// Point is disabled yet carries the Group style, because it is still the first button of its set.
// If that row is removed, Group has to move to the polyline button. Polygon is the page class's
// initial choice.
const platform::DialogControl kMeshControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元ﾒｯｼｭﾌｧｲﾙ名：", 7, 7, 120, 8},
    {IDC_MESH_INPUT, ControlKind::Edit, "", 7, 17, 206, 13},
    {IDC_MESH_BROWSE, ControlKind::PushButton, "...", 217, 17, 22, 13},
    {IDC_STATIC, ControlKind::Static, "保存Shapeﾌｧｲﾙ名：", 7, 35, 120, 8},
    {IDC_MESH_OUTPUT, ControlKind::Edit, "", 7, 45, 206, 13},
    {IDC_MESH_OUTPUT_BROWSE, ControlKind::PushButton, "...", 217, 45, 22, 13},
    {IDC_STATIC, ControlKind::GroupBox, "Shapeﾀｲﾌﾟ指定", 7, 63, 232, 25},
    {IDC_MESH_POINT, ControlKind::RadioButton, "ﾎﾟｲﾝﾄ", 15, 74, 60, 10, style::Group | style::Disabled},
    {IDC_MESH_POLYLINE, ControlKind::RadioButton, "ﾎﾟﾘﾗﾝ", 85, 74, 60, 10},
    {IDC_MESH_POLYGON, ControlKind::RadioButton, "ﾎﾟﾘｺﾞﾝ", 155, 74, 60, 10},
    {IDC_STATIC, ControlKind::Static, "○元データはテキストファイル、フィルド項目名は不要。 ", 7, 96, 232, 10},
    {IDC_STATIC, ControlKind::Static, "○1次(4桁)/2次(6桁)/3次(8桁)メッシュコードによりポリラン/ポリゴンを作成する。", 7, 110, 232,
     18},
    {IDC_STATIC, ControlKind::Static, "○Alos(8桁　NXXXEXXX)、SRTM(5桁　XX_XX)メッシュコードによりポリラン/ポリゴンを作成する。", 7,
     131, 232, 18},
};
const platform::DialogTemplate kMeshPage{137, "", 247, 206, "ＭＳ Ｐゴシック", 9, kMeshControls, true};

// Expands to seven rows: a label, then three edit boxes, each followed by its unit for degrees,
// minutes or seconds. ids must be an array of three IDs in that order. With x = 12 and y = 15 the
// degree box spans 26 to 52, the minute box 62 to 80 and the second box 90 to 112, while the texts
// sit 2 units lower, at 17, to line up with the typed digits. The expansion has no comma at its
// end, so each use adds one.
#define POINTFORGE_ANGLE(label, ids, x, y)                                                                   \
    {IDC_STATIC, ControlKind::Static, label, x, y + 2, 14, 8},                                              \
        {ids[0], ControlKind::Edit, "", x + 14, y, 26, 12}, {IDC_STATIC, ControlKind::Static, "度", x + 41, y + 2, 9, 8}, \
        {ids[1], ControlKind::Edit, "", x + 50, y, 18, 12}, {IDC_STATIC, ControlKind::Static, "分", x + 69, y + 2, 9, 8}, \
        {ids[2], ControlKind::Edit, "", x + 78, y, 22, 12}, {IDC_STATIC, ControlKind::Static, "秒", x + 101, y + 2, 9, 8}

// There is no source file on this page: the grid comes from two corners and a spacing, six angles
// of seven rows each. Angles in the right column start at x = 126, so their last unit ends at 126
// + 101 + 9 = 236, just inside the group box edge at 239. The preset button IDs follow neither the
// screen order nor the degrees: 1003 is 3 degrees, but 1008 is 5, 1005 is 10, 1007 is 30 and 1006
// is 60. Map each ID to its degrees explicitly instead of computing one from the other.
const platform::DialogControl kDegreeControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "変換左上位置設定：", 7, 3, 232, 29},
    POINTFORGE_ANGLE("左：", IDC_DMESH_WEST, 12, 15),
    POINTFORGE_ANGLE("上：", IDC_DMESH_NORTH, 126, 15),
    {IDC_STATIC, ControlKind::GroupBox, "変換右下位置設定：", 7, 34, 232, 29},
    POINTFORGE_ANGLE("右：", IDC_DMESH_EAST, 12, 46),
    POINTFORGE_ANGLE("下：", IDC_DMESH_SOUTH, 126, 46),
    {IDC_STATIC, ControlKind::GroupBox, "間隔設定：", 7, 65, 232, 29},
    POINTFORGE_ANGLE("横：", IDC_DMESH_WIDTH, 12, 77),
    POINTFORGE_ANGLE("縦：", IDC_DMESH_HEIGHT, 126, 77),
    {IDC_STATIC, ControlKind::GroupBox, "保存Shapeﾌｧｲﾙ名：", 7, 96, 232, 27},
    {IDC_DMESH_OUTPUT, ControlKind::Edit, "", 12, 107, 198, 12},
    {IDC_DMESH_OUTPUT_BROWSE, ControlKind::PushButton, "...", 213, 107, 22, 12},
    {IDC_STATIC, ControlKind::GroupBox, "Shapeﾀｲﾌﾟ指定", 7, 125, 232, 24},
    {IDC_DMESH_POINT, ControlKind::RadioButton, "ﾎﾟｲﾝﾄ", 15, 135, 60, 10, style::Group | style::Disabled},
    {IDC_DMESH_POLYLINE, ControlKind::RadioButton, "ﾎﾟﾘﾗﾝ", 85, 135, 60, 10},
    {IDC_DMESH_POLYGON, ControlKind::RadioButton, "ﾎﾟﾘｺﾞﾝ", 155, 135, 60, 10},
    {IDC_STATIC, ControlKind::GroupBox, "設定", 7, 151, 232, 52},
    {1002, ControlKind::PushButton, "1度メッシュ", 12, 162, 53, 15},
    {1003, ControlKind::PushButton, "3度メッシュ", 68, 162, 53, 15},
    {1008, ControlKind::PushButton, "5度メッシュ", 124, 162, 53, 15},
    {1005, ControlKind::PushButton, "10度メッシュ", 180, 162, 54, 15},
    {1007, ControlKind::PushButton, "30度メッシュ", 12, 182, 53, 15},
    {1006, ControlKind::PushButton, "60度メッシュ", 68, 182, 53, 15},
    {IDC_DMESH_MERCATOR, ControlKind::CheckBox, "メルカトル -85～85", 128, 184, 100, 10},
};
#undef POINTFORGE_ANGLE
const platform::DialogTemplate kDegreePage{141, "", 247, 206, "ＭＳ Ｐゴシック", 9, kDegreeControls, true};

// Three texts in fixed order. The first is worded as a menu entry, where the ampersand marks A as
// the access key; the second repeats it without ampersand and dots. The version is typed in by
// hand, so a release has to change it here.
const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Pointforge のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Pointforgeのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Pointforge Version 1.1"),
};

// Points struck onto a map sheet, one of them becoming a rectangle.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="4" width="28" height="24" fill="#eef6e8" stroke="#406040" stroke-width="1.2"/>
<path d="M2 16 H30 M16 4 V28" stroke="#9ab89a" stroke-width="0.8"/>
<rect x="17.5" y="17.5" width="10" height="8" fill="#f0c040" fill-opacity="0.6" stroke="#a06000" stroke-width="1.2"/>
<circle cx="8" cy="10" r="2.6" fill="#d03030" stroke="#701010" stroke-width="0.8"/>
<circle cx="12" cy="22" r="2.6" fill="#d03030" stroke="#701010" stroke-width="0.8"/>
<circle cx="23" cy="9" r="2.6" fill="#d03030" stroke="#701010" stroke-width="0.8"/>
</svg>)";

} // namespace

// Like the accessors below, this returns a reference to a constant that lives as long as the
// program, so callers neither free it nor need a copy. Call them once static initialization is
// over, not from another source file's global initializers, since the order between files is not
// fixed.
const platform::DialogTemplate& MainDialogTemplate()
{
    return kMain;
}
const platform::DialogTemplate& DbfPageTemplate()
{
    return kDbfPage;
}
const platform::DialogTemplate& CsvPageTemplate()
{
    return kCsvPage;
}
const platform::DialogTemplate& FieldSetupTemplate()
{
    return kFieldSetup;
}
const platform::DialogTemplate& NmeaPageTemplate()
{
    return kNmeaPage;
}
const platform::DialogTemplate& GpxPageTemplate()
{
    return kGpxPage;
}
const platform::DialogTemplate& JpegPageTemplate()
{
    return kJpegPage;
}
const platform::DialogTemplate& MeshPageTemplate()
{
    return kMeshPage;
}
const platform::DialogTemplate& DegreeMeshPageTemplate()
{
    return kDegreePage;
}

const toolcommon::ToolAboutInfo& AboutInfo()
{
    return kAbout;
}

// Builds the icon anew on each call, so a caller that needs it repeatedly should keep the result.
// Call it after the application object exists, which Qt requires before pixmaps are created.
QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

} // namespace pointforge
