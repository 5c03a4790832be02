/*
 * Adds the colour ramp and the shared line settings to the class list dialog. The constructor
 * swaps the template's placeholders for pickers and routes their choices to the virtual handlers
 * of the derived dialogs. A handler can call RereadRamp, which classifies again; the
 * classification announces its row count through BeginNewClasses, and RampColour then serves the
 * colours cached there.
 */
#include "viewer/style/classify/classify_ramp_dlg.h"

#include "viewer/style/classify/picker_gradient.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"

// COLORREF keeps red in its lowest byte, so RGB(255, 0, 0) gives "0x0000ff", not the "0xff0000" of
// web notation.
QString ClassColourText(COLORREF colour)
{
    return QString::asprintf("0x%06x", static_cast<unsigned>(colour));
}

CClassifyRampDlg::CClassifyRampDlg(const platform::DialogTemplate& dialog, const CommonIds& ids, QTreeWidget* list,
                                 QWidget* parent)
    : CClassifyListDlg(dialog, ListIds{ids.mode, ids.field, ids.count, ids.countUnit, ids.list, ids.editor}, list,
                      parent)
    , m_ids(ids)
{
    m_ramp = new CPickerGradient;
    ReplaceDlgItem(ids.ramp, m_ramp);
    m_lineStyle = new CPickerLineStyle;
    ReplaceDlgItem(ids.lineStyle, m_lineStyle);
    m_lineWidth = new CPickerLineWidth;
    ReplaceDlgItem(ids.lineWidth, m_lineWidth);
    m_lineColour = new CColorButton;
    ReplaceDlgItem(ids.lineColour, m_lineColour);
    m_backColour = new CColorButton;
    ReplaceDlgItem(ids.backColour, m_backColour);

    // The lambdas call the virtual handlers only when a choice arrives, after construction, so the
    // derived dialog's version runs.
    for (CGenericPicker* picker : {static_cast<CGenericPicker*>(m_lineStyle), static_cast<CGenericPicker*>(m_lineWidth),
                                   static_cast<CGenericPicker*>(m_ramp)})
        OnPickerChoice(picker, [this] { OnPickerChosen(); });
    for (CColorButton* button : {m_lineColour, m_backColour})
        connect(button, &CColorButton::ColourChosen, this, [this] { OnColourChosen(); });
    ConnectFixBox(ids.lineColourFix, LineColorFix);
}

void CClassifyRampDlg::InitLineControls()
{
    m_lineStyle->SetLineStyle(PenStyle);
    m_lineWidth->SetLineWidth(PenWidth);
    m_lineColour->SetColor(PenColor);
    CheckFixBox(m_ids.lineColourFix, LineColorFix);
}

void CClassifyRampDlg::InitClassColours()
{
    // The classes are coloured from the default ramp until a ramp is chosen,
    // whichever ramp the picker shows.
    SetDefaultClassRamp(m_ramp->Bar);
    m_ramp->SetRampIndex(GradientStyle);
}

void CClassifyRampDlg::BeginNewClasses(int count)
{
    m_rowColours = RampColours(m_ramp->Bar, count);
}

COLORREF CClassifyRampDlg::RampColour(int row) const
{
    // A row without a cached colour gets 0, which is black.
    if (row < 0 || row >= static_cast<int>(m_rowColours.size()))
        return 0;
    return m_rowColours[static_cast<std::size_t>(row)];
}

void CClassifyRampDlg::RereadRamp()
{
    const int ramp = m_ramp->ApplyRamp();
    // Choosing the same ramp again leaves the list alone, unless a custom ramp was confirmed: its
    // colours may differ under the same index.
    if (ramp == GradientStyle && !m_ramp->CustomConfirmed)
        return;
    GradientStyle = ramp;
    ClassCount = DrawType == 1 ? ClassifyByRanges() : ClassifyByValues();
}
