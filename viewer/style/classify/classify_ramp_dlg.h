#pragma once
// What the polygon and polyline classification dialogs add to the class
// list: the colour ramp whose colours new classes take, and the line
// settings both show (style, width and colour pickers, the colour's fix
// box) with a second colour button. Each dialog adds its symbol columns and
// its other controls, and answers the pickers' and colour buttons' choices.

#include "platform/system/win_types.h"
#include "viewer/style/classify/classify_list_dlg.h"

#include <vector>

class CColorButton;
class CPickerGradient;
class CPickerLineStyle;
class CPickerLineWidth;

class CClassifyRampDlg : public CClassifyListDlg {
    Q_OBJECT
public:
    // The ids of the controls every ramp classification dialog has.
    struct CommonIds {
        int mode;      // "分類" / "段階"
        int field;
        int ramp;      // CPickerGradient
        int count;     // number of ranges, with its unit label
        int countUnit;
        int list;
        int editor;    // in-place editor of a range bound
        int lineStyle; // CPickerLineStyle
        int lineWidth; // CPickerLineWidth
        int lineColour;
        int lineColourFix;
        int backColour;
    };

    // `list` takes the place of the list control (the dialog owns it).
    CClassifyRampDlg(const platform::DialogTemplate& dialog, const CommonIds& ids, QTreeWidget* list,
                    QWidget* parent);

    int GradientStyle = 0;
    int LineColorFix = 1;
    int PenStyle = 0;
    int PenWidth = 1;
    COLORREF PenColor = 0;

    // A choice in the ramp, line style or line width picker ended; a colour
    // button reported a choice.
    virtual void OnPickerChosen() = 0;
    virtual void OnColourChosen() = 0;

    CPickerGradient* RampPicker() const { return m_ramp; }
    CPickerLineStyle* LineStylePicker() const { return m_lineStyle; }
    CPickerLineWidth* LineWidthPicker() const { return m_lineWidth; }
    CColorButton* LineColourButton() const { return m_lineColour; }
    CColorButton* BackColourButton() const { return m_backColour; }

protected:
    void InitClassColours() override;
    void BeginNewClasses(int count) override;

    // The line controls show PenStyle, PenWidth, PenColor and LineColorFix.
    void InitLineControls();
    // The ramp colour of new class `row` of the classification running.
    COLORREF RampColour(int row) const;
    // After a picker choice: rebuilds the bar from the ramp picker and, when
    // the ramp changed or a custom ramp was confirmed, classifies again.
    void RereadRamp();

private:
    CommonIds m_ids;
    CPickerGradient* m_ramp = nullptr;
    CPickerLineStyle* m_lineStyle = nullptr;
    CPickerLineWidth* m_lineWidth = nullptr;
    CColorButton* m_lineColour = nullptr;
    CColorButton* m_backColour = nullptr;
    std::vector<COLORREF> m_rowColours;
};

// "0x%06x", the colour cells' text.
QString ClassColourText(COLORREF colour);
