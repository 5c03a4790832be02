/*
 * Builds the colour-stop dialog from a control table, puts three custom widgets in place of their
 * placeholders and keeps the edit fields in step with the stop editor. The editor holds the ramp
 * itself: handlers write straight into it and read the selected stop back from it, so nothing is
 * gathered when the dialog ends. What the user does in the editor arrives through
 * OnGradientNotify; typed positions and chosen colours go the other way, through AddPeg,
 * MoveSelected and SetPeg. ShowSelection decides which fields the selection allows to be changed.
 */
#include "viewer/style/classify/gradient_ctrl_dlg.h"

#include "platform/desktop/message_box.h"
#include "viewer/style/classify/gradient_ctrl.h"
#include "viewer/style/pickers/color_button.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

using platform::ControlKind;

// The three Custom rows only reserve a place; the constructor swaps the real widgets in by ID, so
// their IDs have to match its ReplaceDlgItem calls.
constexpr platform::DialogControl kControls[] = {
    {IDC_GRADIENT, ControlKind::Custom, "Gradient", 7, 7, 71, 129},
    {IDC_STATIC, ControlKind::GroupBox, "新しい色追加", 85, 7, 115, 53},
    {1140, ControlKind::Static, "位置", 92, 24, 17, 8},
    {IDC_NEW_PEG_POSITION, ControlKind::Edit, "", 126, 22, 50, 14},
    {IDC_ADD_PEG, ControlKind::PushButton, "<= 追加", 90, 40, 50, 14},
    {IDC_NEW_PEG_COLOUR, ControlKind::Custom, "色...", 145, 40, 50, 14},
    {IDC_SELECTED_GROUP, ControlKind::GroupBox, "選択色", 85, 60, 115, 75},
    {IDC_STATIC, ControlKind::Static, "位置", 95, 78, 17, 8},
    {IDC_SELECTED_POSITION, ControlKind::Edit, "", 125, 75, 50, 14},
    {IDC_SELECTED_COLOUR, ControlKind::Custom, "色...", 125, 95, 50, 14},
    {IDC_DELETE_PEG, ControlKind::PushButton, "削除", 125, 115, 50, 14},
    {IDC_GRADIENT_RUN, ControlKind::PushButton, "実行", 33, 146, 56, 14},
    {IDC_GRADIENT_CANCEL, ControlKind::PushButton, "キャンセル", 121, 146, 48, 14},
};

constexpr platform::DialogTemplate kTemplate{
    IDD_GRADIENT_CTRL, "色設定", 207, 167, "MS UI Gothic", 10, kControls,
};

// Six significant digits without trailing zeros: 0.5 shows as "0.5", and the float 0.1, which
// widens to about 0.1000000015, still shows as "0.1".
QString PositionText(float position)
{
    return QString::number(static_cast<double>(position), 'g', 6);
}

} // namespace

// The editor exists once the constructor has run, which is what lets a caller load a ramp through
// Gradient() before the dialog opens.
CGradientCtrlDlg::CGradientCtrlDlg(QWidget* parent) : platform::TemplateDialog(kTemplate, parent)
{
    m_gradient = new CGradientCtrl;
    ReplaceDlgItem(IDC_GRADIENT, m_gradient);
    m_newColour = new CColorButton;
    ReplaceDlgItem(IDC_NEW_PEG_COLOUR, m_newColour);
    m_selectedColour = new CColorButton;
    ReplaceDlgItem(IDC_SELECTED_COLOUR, m_selectedColour);

    connect(m_gradient, &CGradientCtrl::Notify, this, &CGradientCtrlDlg::OnGradientNotify);
    OnClicked(IDC_ADD_PEG, [this] { OnAddPeg(); });
    OnClicked(IDC_DELETE_PEG, [this] { OnDeletePeg(); });
    OnClicked(IDC_GRADIENT_RUN, [this] { EndDialog(IDOK); });
    // Edits have already reached the editor by now and are not rolled back, so after IDCANCEL the
    // caller has to leave the editor's ramp unread.
    OnClicked(IDC_GRADIENT_CANCEL, [this] { EndDialog(IDCANCEL); });
    // textEdited fires for typing only, not for text set by code, so showing a stop's position
    // does not come back here as a move.
    connect(Edit(IDC_SELECTED_POSITION), &QLineEdit::textEdited, this, [this] { OnSelectedPositionEdited(); });
    // Either button's choice recolours the selected stop, as the kit's
    // selection-end message reaches the dialog whichever button sent it.
    connect(m_newColour, &CColorButton::ColourChosen, this, [this] { OnColourChosen(); });
    connect(m_selectedColour, &CColorButton::ColourChosen, this, [this] { OnColourChosen(); });
}

bool CGradientCtrlDlg::OnInitDialog()
{
    setWindowIcon(QApplication::windowIcon());
    SetDlgItemText(IDC_NEW_PEG_POSITION, QStringLiteral("0.5"));
    m_newColour->SetColor(RGB(255, 0, 0));
    // Only the selection is reset; stops loaded before the dialog opened stay. The fields are set
    // by a call of their own because the editor reports just the user's changes.
    m_gradient->SetSelIndex(CGradientCtrl::NoPeg);
    ShowSelection(CGradientCtrl::NoPeg);
    return true;
}

// The reserved indices appear as they are, with a tag: -3 gives "ID -3 [開始色]", while stop 2 gives
// a bare "ID 2".
void CGradientCtrlDlg::SetSelectedCaption(int index)
{
    QString caption = QStringLiteral("選択色 - ID %1").arg(index);
    if (index == CGradientCtrl::NoPeg)
        caption += QStringLiteral(" [None]");
    else if (index == CGradientCtrl::StartPeg)
        caption += QStringLiteral(" [開始色]");
    else if (index == CGradientCtrl::EndPeg)
        caption += QStringLiteral(" [終了色]");
    if (auto* group = qobject_cast<QGroupBox*>(GetDlgItem(IDC_SELECTED_GROUP)))
        group->setTitle(caption);
}

void CGradientCtrlDlg::ShowSelection(int index)
{
    // Leaves before GetPeg, which would answer a black peg for NoPeg. The edit keeps its last
    // text, greyed out.
    if (index == CGradientCtrl::NoPeg) {
        EnableDlgItem(IDC_SELECTED_COLOUR, false);
        EnableDlgItem(IDC_SELECTED_POSITION, false);
        EnableDlgItem(IDC_DELETE_PEG, false);
        SetSelectedCaption(index);
        return;
    }
    const CGradientCtrl::Peg peg = m_gradient->GetPeg(index);
    EnableDlgItem(IDC_SELECTED_COLOUR, true);
    m_selectedColour->SetColor(peg.colour);
    const float position = peg.position < 0.0f ? 0.0f : peg.position;
    // The index test shuts out the start and end colours (-3 and -2). A stop lying exactly at 0 or
    // 1 is locked here as well, so 0.25 can be moved and deleted from the fields but 1.0 cannot;
    // its colour stays open to change.
    const bool movable = position > 0.0f && position < 1.0f && index >= 0;
    EnableDlgItem(IDC_DELETE_PEG, movable);
    EnableDlgItem(IDC_SELECTED_POSITION, movable);
    {
        const QSignalBlocker blocker(Edit(IDC_SELECTED_POSITION));
        SetDlgItemText(IDC_SELECTED_POSITION, PositionText(position));
    }
    SetSelectedCaption(index);
}

// Answers each report of the editor. A drag and its drop are treated alike, so the position field
// follows the stop while it is still moving.
void CGradientCtrlDlg::OnGradientNotify(GradientNotify code, int index, COLORREF colour, float position)
{
    switch (code) {
    case GradientNotify::SelChange:
        ShowSelection(index);
        break;
    case GradientNotify::PegMove:
    case GradientNotify::PegMoved: {
        const QSignalBlocker blocker(Edit(IDC_SELECTED_POSITION));
        SetDlgItemText(IDC_SELECTED_POSITION, PositionText(m_gradient->GetPeg(index).position));
        break;
    }
    case GradientNotify::RightClick:
        break;
    case GradientNotify::CreatePeg:
        // The double-click merely asked for a stop; it comes into being here, with the colour and
        // position carried by the signal.
        m_gradient->AddPeg(colour, position);
        break;
    case GradientNotify::EditPeg: {
        const CGradientCtrl::Peg peg = m_gradient->GetPeg(index);
        // For display only, nothing is edited: a position of 0.256 reads "0.26". The casts give
        // the variadic call the types that %f and %u expect.
        const QString text = QString::asprintf("位置: %.2f\n色: RGB(%u, %u, %u)", static_cast<double>(peg.position),
                                               unsigned(GetRValue(peg.colour)), unsigned(GetGValue(peg.colour)),
                                               unsigned(GetBValue(peg.colour)));
        platform::MessageBox(text, QStringLiteral("ダブルクリックと新しい色追加!"), MB_OK);
        break;
    }
    }
}

// Parses first, then checks the range. `strict` affects only text that is no number, such as an
// empty field; 1.5 brings the range message either way. `position` is written on success alone, so
// callers must check the result before using it.
bool CGradientCtrlDlg::ReadPosition(int id, bool strict, float& position)
{
    const QString text = GetDlgItemText(id).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) {
        if (strict)
            platform::AfxMessageBox(QStringLiteral("数値を入力してください。"));
        return false;
    }
    if (value < 0.0 || value > 1.0) {
        platform::AfxMessageBox(QStringLiteral("0 から 1 までの数値を入力してください。"));
        return false;
    }
    position = static_cast<float>(value);
    return true;
}

void CGradientCtrlDlg::OnAddPeg()
{
    float position = 0.0f;
    // Pressing the button means the entry is finished, so text that is no number gets a message
    // here instead of being passed over.
    if (!ReadPosition(IDC_NEW_PEG_POSITION, true, position))
        return;
    m_gradient->AddPeg(m_newColour->GetColor(), position);
}

// Runs at every keystroke, so typing 0.25 moves the stop through intermediate positions such as
// 0.2.
void CGradientCtrlDlg::OnSelectedPositionEdited()
{
    float position = 0.0f;
    // Half-typed numbers ("0.") pass by quietly; a finished one out of range is refused.
    if (!ReadPosition(IDC_SELECTED_POSITION, false, position))
        return;
    // A move can change the stop's place in the order: with stops at 0.2 and 0.5, taking the first
    // to 0.7 turns index 0 into 1. The caption therefore uses the returned index.
    const int index = m_gradient->MoveSelected(position);
    SetSelectedCaption(index);
}

void CGradientCtrlDlg::OnDeletePeg()
{
    m_gradient->DeleteSelected();
}

void CGradientCtrlDlg::OnColourChosen()
{
    const int index = m_gradient->GetSelIndex();
    if (index == CGradientCtrl::NoPeg)
        return;
    // SetPeg takes colour and position together, so the present position is fetched and handed
    // back to keep the stop where it is.
    const CGradientCtrl::Peg peg = m_gradient->GetPeg(index);
    m_gradient->SetPeg(index, m_selectedColour->GetColor(), peg.position);
}
