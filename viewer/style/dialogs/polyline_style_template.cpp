/*
 * Holds the layout of the polyline style dialog as constant data: an array of controls and a
 * template record that adds caption, size and font. The dialog's constructor replaces the custom
 * entries by id, so those ids must stay in step with it.
 */
#include "viewer/style/dialogs/polyline_style_template.h"

#include "platform/desktop/button_ids.h"

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The three option labels have ids of their own because they are hidden and shown with their
// controls; the fixed labels share IDC_STATIC. As usual in Win32 templates, the height of a combo
// box (120 and 80 here) includes its dropped list, so it may reach past its group box.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "線", 7, 5, 246, 128},
    {IDC_STATIC, ControlKind::Static, "線名：", 14, 19, 30, 8},
    {IDC_POLYLINE_NAME_LIST, ControlKind::ComboBox, "", 46, 17, 110, 120, style::DropDownList},
    {IDC_POLYLINE_STYLE_LIST, ControlKind::Custom, "", 14, 34, 142, 93, style::Sunken},
    {IDC_STATIC, ControlKind::Static, "線種：", 164, 19, 26, 8},
    {IDC_POLYLINE_LINE_STYLE, ControlKind::Custom, "", 192, 17, 54, 14},
    {IDC_STATIC, ControlKind::Static, "線幅：", 164, 37, 26, 8},
    {IDC_POLYLINE_LINE_WIDTH, ControlKind::Custom, "", 192, 35, 54, 14},
    {IDC_STATIC, ControlKind::Static, "線色：", 164, 55, 26, 8},
    {IDC_POLYLINE_LINE_COLOR, ControlKind::Custom, "", 192, 53, 54, 14},
    {IDC_POLYLINE_SAMPLE, ControlKind::Custom, "", 164, 74, 82, 53, style::Sunken},

    {IDC_STATIC, ControlKind::GroupBox, "オプション設定", 7, 137, 246, 32},
    {IDC_POLYLINE_FILL_COLOR_LABEL, ControlKind::Static, "塗色：", 14, 153, 24, 8},
    {IDC_POLYLINE_FILL_COLOR, ControlKind::Custom, "", 40, 151, 40, 14},
    {IDC_POLYLINE_FILL_WIDTH_LABEL, ControlKind::Static, "塗幅：", 88, 153, 24, 8},
    {IDC_POLYLINE_FILL_WIDTH, ControlKind::Edit, "", 114, 151, 30, 13},
    {IDC_POLYLINE_DIRECTION_LABEL, ControlKind::Static, "方向：", 152, 153, 24, 8},
    {IDC_POLYLINE_DIRECTION, ControlKind::ComboBox, "", 178, 151, 68, 80, style::DropDownList},

    {IDOK, ControlKind::DefPushButton, "OK", 147, 176, 50, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 203, 176, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{
    IDD_POLYLINE_STYLE, "ポリラン属性設定", 260, 197, "MS UI Gothic", 9, kControls,
};

} // namespace

// The reference is to static data and stays valid for the whole run.
const platform::DialogTemplate& PolylineStyleTemplate()
{
    return kTemplate;
}
