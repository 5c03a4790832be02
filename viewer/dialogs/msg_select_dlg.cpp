/*
 * Fills a fixed dialog template with the caller's texts and records which button closed it. The
 * texts are copied into the controls when the dialog initialises, so they must be set before it is
 * run. Each way out stores Result before ending the dialog.
 */
#include "viewer/dialogs/msg_select_dlg.h"

#include <QPlainTextEdit>

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Three buttons 70 wide with gaps of 8 start at 7, 85 and 163; the last ends at 233, which leaves
// a margin of 7 in the width of 240.
constexpr platform::DialogControl kControls[] = {
    {CCMsgSelectDlg::kPromptId, ControlKind::Edit, "", 7, 7, 226, 48, style::MultiLine | style::ReadOnly},
    {IDOK, ControlKind::DefPushButton, "OK", 7, 62, 70, 14},
    {CCMsgSelectDlg::kSecondButtonId, ControlKind::PushButton, "選択", 85, 62, 70, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 163, 62, 70, 14},
};

constexpr platform::DialogTemplate kTemplate{199, "選択ください", 240, 83, "MS UI Gothic", 9, kControls};

} // namespace

CCMsgSelectDlg::CCMsgSelectDlg(QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent)
{
    OnClicked(kSecondButtonId, [this] {
        Result = 2;
        EndDialog(IDOK);
    });
}

bool CCMsgSelectDlg::OnInitDialog()
{
    setWindowTitle(QString::fromStdString(Caption));
    SetDlgItemText(kPromptId, QString::fromStdString(Prompt));
    SetDlgItemText(IDOK, QString::fromStdString(Button1Text));
    SetDlgItemText(kSecondButtonId, QString::fromStdString(Button2Text));
    SetDlgItemText(IDCANCEL, QString::fromStdString(Button3Text));
    return true;
}

void CCMsgSelectDlg::OnOK()
{
    Result = 1;
    EndDialog(IDOK);
}

void CCMsgSelectDlg::OnCancel()
{
    Result = 0;
    EndDialog(IDCANCEL);
}
