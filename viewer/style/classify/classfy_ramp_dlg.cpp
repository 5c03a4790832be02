/*
 * Colours the classes of a classification from a ramp picker: BeginNewClasses samples the ramp
 * once for the whole count, and RampColour then hands out one colour per row.
 */
#include "viewer/style/classify/classfy_ramp_dlg.h"

#include "viewer/style/classify/picker_gradient.h"

CClassfyRampDlg::CClassfyRampDlg(const platform::DialogTemplate& dialog, const CommonIds& ids, QTreeWidget* list,
                                 QWidget* parent)
    : CClassfyListDlg(dialog, ListIds{ids.mode, ids.field, ids.count, ids.countUnit, ids.list, ids.editor}, list,
                      parent)
{
    m_ramp = new CPickerGradient;
    ReplaceDlgItem(ids.ramp, m_ramp);
}

void CClassfyRampDlg::InitClassColours()
{
    // The classes are coloured from the default ramp until a ramp is chosen,
    // whichever ramp the picker shows.
    SetDefaultClassRamp(m_ramp->Bar);
    m_ramp->SetRampIndex(GradientStyle);
}

void CClassfyRampDlg::BeginNewClasses(int count)
{
    m_rowColours = RampColours(m_ramp->Bar, count);
}

COLORREF CClassfyRampDlg::RampColour(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rowColours.size()))
        return 0;
    return m_rowColours[static_cast<std::size_t>(row)];
}

void CClassfyRampDlg::RereadRamp()
{
    const int ramp = m_ramp->ApplyRamp();
    // The same ramp would only give the same colours again, so nothing is reclassified; a
    // confirmed custom ramp is the exception, because its colours can change under an unchanged
    // index.
    if (ramp == GradientStyle && !m_ramp->CustomConfirmed)
        return;
    GradientStyle = ramp;
    ClassCount = DrawType == 1 ? ClassifyByRanges() : ClassifyByValues();
}
