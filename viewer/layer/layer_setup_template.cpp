/*
 * Holds the fixed layout of the layer settings dialog as compile-time tables and hands it out by
 * reference. CLayerSetupSettings builds its controls from it and then relabels, hides or disables
 * some of them by id, so texts and states given here are only the starting point.
 */
#include "viewer/layer/layer_setup_template.h"

#include "platform/desktop/button_ids.h"

namespace {

using platform::ControlKind;
namespace style = platform::style;

// IDC_STATIC is repeated and cannot single out a control, so a label that the dialog rewrites
// needs an id of its own, as IDC_FILE_LABEL has.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "レイヤー情報：", 7, 5, 205, 88},
    {IDC_STATIC, ControlKind::Static, "レイヤータイプ：", 15, 19, 62, 8},
    {IDC_LAYER_TYPE, ControlKind::Static, "", 80, 19, 126, 8},
    {IDC_STATIC, ControlKind::Static, "レイヤー番号：", 15, 33, 62, 8},
    {IDC_LAYER_NUMBER, ControlKind::Static, "", 80, 33, 60, 8},
    {IDC_FILE_LABEL, ControlKind::Static, "ファイル名：", 15, 47, 62, 8},
    {IDC_FILE_PATH, ControlKind::Edit, "", 80, 45, 126, 42, style::MultiLine | style::ReadOnly},

    {IDC_STATIC, ControlKind::GroupBox, "レイヤー表示の設定：", 7, 97, 205, 45},
    {IDC_ALIAS_LABEL, ControlKind::Static, "レイヤー表示名：", 15, 111, 62, 8},
    {IDC_ALIAS, ControlKind::Edit, "", 80, 109, 126, 13},
    {IDC_STATIC, ControlKind::Static, "レイヤー表示：", 15, 127, 62, 8},
    {IDC_VISIBLE, ControlKind::CheckBox, "", 80, 126, 40, 10},

    {IDC_STATIC, ControlKind::GroupBox, "システム描画制限；", 7, 146, 205, 45},
    {IDC_OBJECT_MIN_LABEL, ControlKind::Static, "オブジェクト最小：", 15, 160, 62, 8},
    {IDC_OBJECT_MIN, ControlKind::Edit, "", 80, 158, 50, 13, style::ReadOnly},
    {IDC_DATA_RECT, ControlKind::CheckBox, "", 80, 159, 10, 10},
    {IDC_OBJECT_MIN_UNIT, ControlKind::Static, "データー四角範囲", 134, 160, 72, 8},
    {IDC_STATIC, ControlKind::Static, "メッシュファイル：", 15, 176, 62, 8},
    {IDC_MESH_PIXELS, ControlKind::Edit, "", 80, 174, 50, 13, style::ReadOnly},
    {IDC_MESH_UNIT, ControlKind::Static, "ピクセル", 134, 176, 40, 8},

    {IDC_STATIC, ControlKind::GroupBox, "描画スケールの設定：", 7, 195, 205, 42},
    {IDC_STATIC, ControlKind::Static, "最小表示スケール：", 15, 208, 62, 8},
    {IDC_MIN_SCALE, ControlKind::Edit, "", 80, 206, 90, 13},
    {IDC_STATIC, ControlKind::Static, "メートル", 174, 208, 30, 8},
    {IDC_STATIC, ControlKind::Static, "最大表示スケール：", 15, 222, 62, 8},
    {IDC_MAX_SCALE, ControlKind::Edit, "", 80, 220, 90, 13},
    {IDC_STATIC, ControlKind::Static, "メートル", 174, 222, 30, 8},

    {IDOK, ControlKind::DefPushButton, "OK", 106, 241, 50, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 162, 241, 50, 14},
};

// The height of 258 leaves room below the buttons, which end at 241 + 14 = 255; a row added
// beneath them needs a larger value.
constexpr platform::DialogTemplate kTemplate{
    IDD_LAYER_SETUP, "レイヤー情報/設定", 219, 258, "MS UI Gothic", 10, kControls,
};

} // namespace

// The reference stays valid for the whole run, since the template and its control table are static
// constants.
const platform::DialogTemplate& LayerSetupTemplate()
{
    return kTemplate;
}
