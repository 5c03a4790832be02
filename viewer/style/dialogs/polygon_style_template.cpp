/*
 * Holds the layout of the polygon style dialog as constant data. The control array gives the ids,
 * texts and rectangles; the template record adds the caption, size and font, and the accessor
 * hands that record to whoever builds the dialog.
 */
#include "viewer/style/dialogs/polygon_style_template.h"

#include "platform/desktop/button_ids.h"

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The four numbers are left, top, width and height in dialog units. The group boxes and buttons
// keep a margin of 7: 7 + 246 = 253 and 203 + 50 = 253 in a width of 260, and 180 + 14 = 194 in a
// height of 201.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "線", 7, 5, 246, 36},
    {IDC_STATIC, ControlKind::Static, "線種：", 14, 21, 24, 8},
    {IDC_PGON_LINE_STYLE, ControlKind::Custom, "", 40, 19, 52, 14},
    {IDC_STATIC, ControlKind::Static, "線幅：", 100, 21, 24, 8},
    {IDC_PGON_LINE_WIDTH, ControlKind::Custom, "", 126, 19, 52, 14},
    {IDC_STATIC, ControlKind::Static, "線色：", 186, 21, 24, 8},
    {IDC_PGON_LINE_COLOR, ControlKind::Custom, "", 212, 19, 34, 14},

    {IDC_STATIC, ControlKind::GroupBox, "模様", 7, 45, 246, 128},
    {IDC_PGON_FILL_LIST, ControlKind::Custom, "", 14, 58, 142, 108, style::Sunken},
    {IDC_STATIC, ControlKind::Static, "名前：", 164, 60, 30, 8},
    {IDC_PGON_NAME_LIST, ControlKind::ComboBox, "", 196, 58, 50, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "前景色：", 164, 78, 32, 8},
    {IDC_PGON_FORE_COLOR, ControlKind::Custom, "", 200, 76, 46, 14},
    {IDC_STATIC, ControlKind::Static, "背景色：", 164, 96, 32, 8},
    {IDC_PGON_BACK_COLOR, ControlKind::Custom, "", 200, 94, 46, 14},
    {IDC_PGON_TRANSPARENT, ControlKind::CheckBox, "背景透明：", 164, 113, 82, 10},
    {IDC_PGON_SAMPLE, ControlKind::Custom, "", 164, 128, 82, 38, style::Sunken},

    {IDOK, ControlKind::DefPushButton, "OK", 147, 180, 50, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 203, 180, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{
    IDD_POLYGON_STYLE, "ポリゴン属性設定", 260, 201, "MS UI Gothic", 9, kControls,
};

} // namespace

// The record has static storage, so the reference stays valid for the whole run.
const platform::DialogTemplate& PolygonStyleTemplate()
{
    return kTemplate;
}
