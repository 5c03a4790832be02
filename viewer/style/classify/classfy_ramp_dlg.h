#pragma once
// What the polygon and polyline classification dialogs add to the class
// list: the colour ramp whose colours new classes take. Each dialog adds its
// symbol columns and controls.

#include "platform/win_types.h"
#include "viewer/style/classify/classfy_list_dlg.h"

#include <vector>

class CPickerGradient;

class CClassfyRampDlg : public CClassfyListDlg {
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
    };

    // `list` takes the place of the list control (the dialog owns it).
    CClassfyRampDlg(const platform::DialogTemplate& dialog, const CommonIds& ids, QTreeWidget* list,
                    QWidget* parent);

    int GradientStyle = 0;

    CPickerGradient* RampPicker() const { return m_ramp; }

protected:
    void InitClassColours() override;
    void BeginNewClasses(int count) override;

    // The ramp colour of new class `row` of the classification running.
    COLORREF RampColour(int row) const;
    // After a picker choice: rebuilds the bar from the ramp picker and, when
    // the ramp changed or a custom ramp was confirmed, classifies again.
    void RereadRamp();

private:
    CPickerGradient* m_ramp = nullptr;
    std::vector<COLORREF> m_rowColours;
};
