/*
 * Supplies the fixed layout of the point classification dialog as constant data and hands it out
 * through one accessor. The table of controls feeds the template, and the accessor returns that
 * template by reference.
 */
#include "viewer/style/classify/point_classify_template.h"

#include "platform/desktop/button_ids.h"

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Captions share IDC_STATIC, so they cannot be told apart by id; a control that code must reach
// needs an id of its own. The four numbers are left, top, width and height: the class list starts
// at 7 and is 356 wide, ending at 363. The in-place editor starts hidden at the origin, so its
// position here carries no meaning.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "描画設定", 7, 5, 150, 62},
    {IDC_STATIC, ControlKind::Static, "種類：", 14, 20, 40, 8},
    {IDC_CLASSIFY_MODE, ControlKind::ComboBox, "", 56, 18, 60, 60, style::DropDownList},
    {IDC_CLASSIFY_COUNT, ControlKind::Edit, "", 120, 18, 20, 12, style::Number},
    {IDC_CLASSIFY_COUNT_UNIT, ControlKind::Static, "段", 143, 20, 10, 8},
    {IDC_STATIC, ControlKind::Static, "フィルド：", 14, 40, 40, 8},
    {IDC_CLASSIFY_FIELD, ControlKind::ComboBox, "", 56, 38, 94, 120, style::DropDownList},

    {IDC_STATIC, ControlKind::GroupBox, "アイコン設定", 163, 5, 200, 100},
    {IDC_STATIC, ControlKind::Static, "アイコンパス：", 170, 20, 52, 8},
    {IDC_ICON_PATH, ControlKind::PushButton, "", 224, 18, 132, 13},
    {IDC_STATIC, ControlKind::Static, "アイコン：", 170, 38, 52, 8},
    {IDC_ICON_PICKER, ControlKind::Custom, "", 224, 36, 70, 14},
    {IDC_ICON_FIX, ControlKind::CheckBox, "アイコン固定：", 298, 38, 62, 10},
    {IDC_STATIC, ControlKind::Static, "大さ/色数：", 170, 56, 52, 8},
    {IDC_ICON_SIZE, ControlKind::ComboBox, "", 224, 54, 70, 80, style::DropDownList},
    {IDC_ICON_SIZE_FIX, ControlKind::CheckBox, "大さ色数固定：", 298, 56, 62, 10},
    {IDC_STATIC, ControlKind::Static, "位置オフセットX：", 170, 74, 52, 8},
    {IDC_ICON_OFFSET_X, ControlKind::Edit, "", 224, 72, 40, 12},
    {IDC_STATIC, ControlKind::Static, "位置オフセットY：", 170, 90, 52, 8},
    {IDC_ICON_OFFSET_Y, ControlKind::Edit, "", 224, 88, 40, 12},

    {IDC_CLASS_LIST, ControlKind::Custom, "", 7, 110, 356, 130},
    {IDC_CLASS_EDITOR, ControlKind::Edit, "", 0, 0, 40, 12, style::Hidden},

    {IDC_CLASSIFY_RUN, ControlKind::PushButton, "実行", 252, 246, 50, 14},
    {IDC_CLASSIFY_CLOSE, ControlKind::PushButton, "閉じる", 313, 246, 50, 14},
};

// At 370 wide, the template leaves the list the same margin of 7 on both sides.
constexpr platform::DialogTemplate kTemplate{
    IDD_POINT_CLASSIFY, "ポイント分類/段階描画設定", 370, 266, "MS UI Gothic", 10, kControls,
};

} // namespace

const platform::DialogTemplate& PointClassifyTemplate()
{
    // The template has static storage, so the reference stays valid after the call.
    return kTemplate;
}
