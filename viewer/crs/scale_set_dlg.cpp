/*
 * Carries one number in and out of a dialog: SetScale is called before it opens and GetScale after
 * it closes. The same member holds the old and the new scale, and only OK writes to it.
 */
#include "viewer/crs/scale_set_dlg.h"

#include "platform/system/number_text.h"
#include "viewer/crs/format_text.h"

namespace {

using platform::ControlKind;
namespace style = platform::style;

constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::Static, "現在スケール(m/cm)：", 10, 10, 90, 8},
    {CCScaleSetDlg::kCurrentScaleId, ControlKind::Edit, "", 10, 21, 110, 14, style::ReadOnly | style::AlignRight},
    {IDC_STATIC, ControlKind::Static, "新規スケール(m/cm)：", 10, 42, 90, 8},
    {CCScaleSetDlg::kNewScaleId, ControlKind::Edit, "", 10, 53, 110, 14, style::AlignRight},
    {IDOK, ControlKind::DefPushButton, "OK", 135, 21, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 135, 53, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{198, "スケール設定", 195, 78, "MS UI Gothic", 9, kControls};

} // namespace

CCScaleSetDlg::CCScaleSetDlg(QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent)
{
}

bool CCScaleSetDlg::OnInitDialog()
{
    // Rounded for display only: 250.4 shows as 250, while scale_ keeps its fraction.
    SetDlgItemText(kCurrentScaleId, QString::fromStdString(FormatText("%0.0f", scale_)));
    SetDlgItemText(kNewScaleId, QString());
    return true;
}

void CCScaleSetDlg::OnOK()
{
    // Stored before EndDialog, so the caller finds the new value as soon as the dialog has closed.
    scale_ = platform::LeadingDecimal(GetDlgItemText(kNewScaleId).toStdString());
    EndDialog(IDOK);
}
