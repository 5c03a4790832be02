/*
 * Describes a tabbed dialog and its four child pages as constant data, with one control array and
 * one template per window. Each template names its array, so the arrays come first, and the
 * accessors at the end lend the templates out by reference. The four pages have the same 258 x 148
 * size, which fits inside the host's 266 x 168 tab control. Three of them share one grid, and the
 * icon page shifts it to make room for a path row.
 */
#include "viewer/style/symbols/point_style_templates.h"

#include "platform/desktop/button_ids.h"

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The tab control's right edge, 7 + 266 = 273, is also that of the cancel button, 223 + 50.
constexpr platform::DialogControl kHost[] = {
    {IDC_POINT_TAB, ControlKind::Tab, "", 7, 7, 266, 168},
    {IDOK, ControlKind::DefPushButton, "OK", 167, 181, 50, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 223, 181, 50, 14},
};

// Rows step by 18 units, and each label sits 2 units below the top of its field. A combo box's
// height of 120 counts the dropped list, as in Win32 dialog templates, so it may overlap the rows
// below.
constexpr platform::DialogControl kMaker[] = {
    {IDC_MAKER_LIST, ControlKind::Custom, "", 6, 6, 120, 136, style::Sunken},
    {IDC_STATIC, ControlKind::Static, "サイズ：", 134, 8, 40, 8},
    {IDC_MAKER_SIZE, ControlKind::ComboBox, "", 176, 6, 76, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "線幅：", 134, 26, 40, 8},
    {IDC_MAKER_LINE_WIDTH, ControlKind::ComboBox, "", 176, 24, 76, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "線色：", 134, 44, 40, 8},
    {IDC_MAKER_LINE_COLOR, ControlKind::Custom, "", 176, 42, 76, 14},
    {IDC_STATIC, ControlKind::Static, "塗色：", 134, 62, 40, 8},
    {IDC_MAKER_FILL_COLOR, ControlKind::Custom, "", 176, 60, 76, 14},
    {IDC_STATIC, ControlKind::GroupBox, "見本", 134, 80, 118, 62},
    {IDC_MAKER_SAMPLE, ControlKind::Custom, "", 140, 92, 106, 44, style::Sunken},
};

constexpr platform::DialogControl kFont[] = {
    {IDC_FONT_GLYPHS, ControlKind::Custom, "", 6, 6, 120, 136, style::Sunken},
    {IDC_STATIC, ControlKind::Static, "フォント：", 134, 8, 40, 8},
    {IDC_FONT_NAME, ControlKind::ComboBox, "", 176, 6, 76, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "サイズ：", 134, 26, 40, 8},
    {IDC_FONT_SIZE, ControlKind::ComboBox, "", 176, 24, 76, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "回転：", 134, 44, 40, 8},
    {IDC_FONT_ANGLE, ControlKind::ComboBox, "", 176, 42, 76, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "色：", 134, 62, 40, 8},
    {IDC_FONT_COLOR, ControlKind::Custom, "", 176, 60, 76, 14},
    {IDC_STATIC, ControlKind::GroupBox, "見本", 134, 80, 118, 62},
    {IDC_FONT_SAMPLE, ControlKind::Custom, "", 140, 92, 106, 44, style::Sunken},
};

// The resource combo box starts disabled, so the user cannot change it unless code enables it.
constexpr platform::DialogControl kRes[] = {
    {IDC_RES_LIST, ControlKind::Custom, "", 6, 6, 120, 136, style::Sunken},
    {IDC_STATIC, ControlKind::Static, "リソース：", 134, 8, 40, 8},
    {IDC_RES_NAME, ControlKind::ComboBox, "", 176, 6, 76, 60, style::DropDownList | style::Disabled},
    {IDC_STATIC, ControlKind::Static, "前景色：", 134, 26, 40, 8},
    {IDC_RES_FRONT_COLOR, ControlKind::Custom, "", 176, 24, 76, 14},
    {IDC_STATIC, ControlKind::Static, "背景色：", 134, 44, 40, 8},
    {IDC_RES_BACK_COLOR, ControlKind::Custom, "", 176, 42, 76, 14},
    {IDC_STATIC, ControlKind::GroupBox, "見本", 134, 80, 118, 62},
    {IDC_RES_SAMPLE, ControlKind::Custom, "", 140, 92, 106, 44, style::Sunken},
};

// The list starts below the path row and still ends at 24 + 118 = 142, level with the lists of the
// other pages. The sample box has its own id instead of IDC_STATIC, so code can address it, and
// the 20 x 20 sample is centred in it at (193, 111).
constexpr platform::DialogControl kIcon[] = {
    {IDC_ICON_PATH, ControlKind::Edit, "", 6, 6, 226, 13, style::ReadOnly},
    {IDC_ICON_BROWSE, ControlKind::PushButton, "...", 236, 6, 16, 13},
    {IDC_ICON_LIST, ControlKind::Custom, "", 6, 24, 120, 118, style::Sunken},
    {IDC_STATIC, ControlKind::Static, "サイズ：", 134, 26, 40, 8},
    {IDC_ICON_SIZES, ControlKind::ComboBox, "", 170, 24, 82, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "オフセットX", 134, 44, 34, 8},
    {IDC_ICON_OFFSET_X, ControlKind::Edit, "", 170, 42, 40, 13},
    {IDC_STATIC, ControlKind::Static, "オフセットY", 134, 62, 34, 8},
    {IDC_ICON_OFFSET_Y, ControlKind::Edit, "", 170, 60, 40, 13},
    {IDC_ICON_SAMPLE_BOX, ControlKind::GroupBox, "見本", 134, 80, 118, 62},
    {IDC_ICON_SAMPLE, ControlKind::Custom, "", 183, 101, 20, 20},
};

constexpr platform::DialogTemplate kHostTemplate{IDD_POINT_STYLE, "ポイント選択", 280, 202, "MS UI Gothic", 9, kHost};
// The pages have no caption and set the last flag, which the host leaves at its default.
constexpr platform::DialogTemplate kMakerTemplate{IDD_POINT_MAKER, "", 258, 148, "MS UI Gothic", 9, kMaker, true};
constexpr platform::DialogTemplate kFontTemplate{IDD_POINT_FONT, "", 258, 148, "MS UI Gothic", 9, kFont, true};
constexpr platform::DialogTemplate kResTemplate{IDD_POINT_RES, "", 258, 148, "MS UI Gothic", 9, kRes, true};
constexpr platform::DialogTemplate kIconTemplate{IDD_ICON_LAYER, "", 258, 148, "MS UI Gothic", 9, kIcon, true};

} // namespace

// The object has static storage, so the reference stays valid until the program ends and the
// caller frees nothing.
const platform::DialogTemplate& PointStyleTemplate() { return kHostTemplate; }
const platform::DialogTemplate& PointMakerTemplate() { return kMakerTemplate; }
const platform::DialogTemplate& PointFontTemplate() { return kFontTemplate; }
const platform::DialogTemplate& PointResTemplate() { return kResTemplate; }
const platform::DialogTemplate& IconLayerTemplate() { return kIconTemplate; }
