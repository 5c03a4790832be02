#pragma once
// The colour-ramp picker of the polygon and polyline classifications: a
// drop-down grid of 24 ramps in two columns of twelve (ramp = column x 12 +
// row): 23 fixed two-colour ramps and a 24th, "Custom", whose colour stops
// the user edits in the colour-stop dialog (gradient_ctrl_dlg.h).
//
// The chosen ramp lives in the picker's colour bar over the interval its
// owner set; the owner reads class colours from the bar (RampColours). The
// custom ramp is whatever ranges the bar held when "Custom" was chosen, as
// edited in the dialog.

#include "viewer/style/classify/gradient_static.h"
#include "viewer/style/pickers/generic_picker.h"

#include <vector>

class CPickerGradient : public CGenericPicker {
    Q_OBJECT
public:
    static constexpr int CustomRamp = 23;
    static constexpr int RampCount = 24;

    explicit CPickerGradient(QWidget* parent = nullptr);

    CGradientStatic Bar;
    // 1 after the colour-stop dialog was closed with "実行", 0 after it was cancelled.
    BYTE CustomConfirmed = 0;

    // Selects the ramp's cell; the bar is not touched.
    void SetRampIndex(int index);
    int GetRampIndex() const;
    // Makes the bar hold the selected ramp (for "Custom" through the
    // colour-stop dialog) and answers its index.
    int ApplyRamp();

    // The two colours of a fixed ramp 0..22; black for others.
    static COLORREF RampFrom(int index);
    static COLORREF RampTo(int index);

    void GetCellSize(SIZE& size) override;
    void DrawCell(CellDrawInfo& info) override;
    BOOL HasDefaultRow() override { return FALSE; }
    int GetColumnCount() override { return 2; }
    int GetRowCount() override { return 12; }
};

// The bar the classification dialogs open with: 0..100, red to green over
// 0..50 and green to blue over 50..100.
void SetDefaultClassRamp(CGradientStatic& bar);
// The colours of `count` classes spread evenly over the bar's interval, the
// first at its minimum and the last at its maximum; one class takes the
// minimum's colour.
std::vector<COLORREF> RampColours(const CGradientStatic& bar, int count);
