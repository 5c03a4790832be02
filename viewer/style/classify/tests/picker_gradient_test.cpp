/*
 * Follows a colour ramp from its choice to the colours of the classes: the picker holds a bar,
 * ApplyRamp replaces the bar's ranges with a fixed ramp or with one edited in the colour-stop
 * dialog, and RampColours samples the bar. The dialog is modal, so a timer set beforehand does the
 * work inside its event loop and closes it with a button. The last test drives the dialog alone,
 * for its checks on positions and its selection state.
 */
#include "viewer/style/classify/picker_gradient.h"

#include "platform/testing/test_hooks.h"
#include "viewer/style/classify/gradient_ctrl.h"
#include "viewer/style/classify/gradient_ctrl_dlg.h"
#include "viewer/style/pickers/color_button.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Range {
    double low;
    double high;
    COLORREF lowColour;
    COLORREF highColour;
};

// Copies the ranges out, so that they can be compared after the bar has changed or the dialog is
// gone.
std::vector<Range> Ranges(const CGradientStatic& bar)
{
    std::vector<Range> ranges;
    for (int i = 0; i < bar.GetRangeCount(); ++i) {
        // Zeroed first, because GetRangeAt leaves its outputs untouched for an index outside the
        // bar.
        Range r{};
        bar.GetRangeAt(i, r.low, r.high, r.lowColour, r.highColour);
        ranges.push_back(r);
    }
    return ranges;
}

// Runs `act` in the colour-stop dialog that ApplyRamp opens; the dialog is
// left with the button `end`.
int ApplyWithDialog(CPickerGradient& picker, std::function<void(CGradientCtrlDlg&)> act, int end,
                    bool* opened = nullptr)
{
    // Must be set before ApplyRamp, which does not return until the dialog is closed. The captures
    // are copies, but `opened` is a pointer, so its target has to live until the timer has fired.
    QTimer::singleShot(0, [act, end, opened] {
        auto* dialog = qobject_cast<CGradientCtrlDlg*>(QApplication::activeModalWidget());
        if (opened)
            *opened = dialog != nullptr;
        // Reached when no colour-stop dialog is the active modal window, as with a fixed ramp;
        // then neither `act` nor the button is used.
        if (!dialog)
            return;
        act(*dialog);
        // Ends the modal loop; without the click ApplyRamp would keep waiting.
        dialog->Button(end)->click();
    });
    return picker.ApplyRamp();
}


} // namespace

TEST(RampColours, ClassesSampleTheBarFromItsMinimumToItsMaximum)
{
    // One range over the whole interval. Its middle is 255 - 127 = 128 in each channel, as the
    // change of 127.5 is truncated.
    CGradientStatic fixed;
    fixed.SetRange(0, 100);
    fixed.AddRange(0, 100, RGB(255, 255, 255), RGB(0, 0, 0));
    static const struct {
        const char* name;
        bool defaultBar;
        int count;
        std::vector<COLORREF> expected;
    } cases[] = {
        {"default bar, five classes: 0 25 50 75 100", true, 5,
         {RGB(255, 0, 0), RGB(128, 127, 0), RGB(0, 255, 0), RGB(0, 128, 127), RGB(0, 0, 255)}},
        {"default bar, one class takes the minimum", true, 1, {RGB(255, 0, 0)}},
        {"default bar, two classes are the two ends", true, 2, {RGB(255, 0, 0), RGB(0, 0, 255)}},
        {"no class", true, 0, {}},
        {"white to black, three classes", false, 3, {RGB(255, 255, 255), RGB(128, 128, 128), RGB(0, 0, 0)}},
    };
    for (const auto& c : cases) {
        CGradientStatic bar;
        SetDefaultClassRamp(bar);
        EXPECT_EQ(RampColours(c.defaultBar ? bar : fixed, c.count), c.expected) << c.name;
    }
    // Steps of 100 / 6 add up to a hair below 100; the last class still
    // takes the maximum's colour.
    CGradientStatic bar;
    SetDefaultClassRamp(bar);
    EXPECT_EQ(RampColours(bar, 7).back(), RGB(0, 0, 255));
}

TEST(CPickerGradient, FixedRampsReplaceTheBarKeepingItsInterval)
{
    // The cells run down the first column and then the second, 12 to the first column: index 12 is
    // row 0 of column 1, and 22 is row 22 - 12 = 10 of column 1.
    static const struct {
        const char* name;
        int index;
        int row;
        int column;
        COLORREF from;
        COLORREF to;
    } cases[] = {
        {"red to green", 0, 0, 0, RGB(255, 0, 0), RGB(0, 255, 0)},
        {"green to magenta, last of column one", 11, 11, 0, RGB(0, 255, 0), RGB(255, 0, 255)},
        {"blue to yellow, first of column two", 12, 0, 1, RGB(0, 0, 255), RGB(255, 255, 0)},
        {"black to white", 22, 10, 1, RGB(0, 0, 0), RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        CPickerGradient picker;
        SetDefaultClassRamp(picker.Bar);
        // Narrower than the default interval, so the two ranges stay, while the interval that
        // ApplyRamp has to fill is now 10..60.
        picker.Bar.SetRange(10, 60);
        picker.SetRampIndex(c.index);
        EXPECT_EQ(PickerCellRow(picker.GetCurSel()), c.row) << c.name;
        EXPECT_EQ(PickerCellColumn(picker.GetCurSel()), c.column) << c.name;
        EXPECT_EQ(picker.Bar.GetRangeCount(), 2) << c.name << ": selecting leaves the bar alone";
        // A fixed ramp is applied at once, without a dialog, and its own index comes back.
        EXPECT_EQ(picker.ApplyRamp(), c.index) << c.name;
        const std::vector<Range> ranges = Ranges(picker.Bar);
        // Stops here on a wrong count, since ranges[0] is read next.
        ASSERT_EQ(ranges.size(), 1u) << c.name;
        EXPECT_EQ(ranges[0].low, 10) << c.name;
        EXPECT_EQ(ranges[0].high, 60) << c.name;
        EXPECT_EQ(ranges[0].lowColour, c.from) << c.name;
        EXPECT_EQ(ranges[0].highColour, c.to) << c.name;
    }
}

TEST(CPickerGradient, CustomRampOfNStopsBecomesNPlusOneRanges)
{
    CPickerGradient picker;
    SetDefaultClassRamp(picker.Bar);
    // Leaves a single red to yellow range in the bar, which the dialog then takes as its start and
    // end colour.
    picker.SetRampIndex(6); // red to yellow
    picker.ApplyRamp();
    picker.SetRampIndex(CPickerGradient::CustomRamp);
    // -1 can not be a number of stops, so a dialog that never opened is not mistaken for one
    // without stops.
    int stopsAtOpening = -1;
    COLORREF start = 0;
    COLORREF end = 0;
    const int index = ApplyWithDialog(picker, [&](CGradientCtrlDlg& dialog) {
        CGradientCtrl* gradient = dialog.Gradient();
        stopsAtOpening = gradient->GetPegCount();
        start = gradient->GetStartPegColour();
        end = gradient->GetEndPegColour();
        // Added out of order: the ramp follows the positions.
        gradient->AddPeg(RGB(0, 0, 255), 0.6f);
        gradient->AddPeg(RGB(0, 255, 0), 0.25f);
    }, IDC_GRADIENT_RUN);
    EXPECT_EQ(index, CPickerGradient::CustomRamp);
    EXPECT_EQ(picker.CustomConfirmed, 1);
    EXPECT_EQ(stopsAtOpening, 0) << "a fixed ramp opens as its two colours";
    EXPECT_EQ(start, RGB(255, 0, 0));
    EXPECT_EQ(end, RGB(255, 255, 0));
    const std::vector<Range> ranges = Ranges(picker.Bar);
    // Two stops cut the interval 0..100 into three ranges: 0.25 and 0.6 become the bounds 25 and
    // 60, and each stop's colour ends one range and starts the next.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_DOUBLE_EQ(ranges[0].low, 0);
    EXPECT_NEAR(ranges[0].high, 25, 1e-4);
    EXPECT_NEAR(ranges[1].low, 25, 1e-4);
    // The positions are floats, and 0.6f is not exactly 0.6, hence the tolerance for inner bounds.
    EXPECT_NEAR(ranges[1].high, 60, 1e-4);
    EXPECT_NEAR(ranges[2].low, 60, 1e-4);
    EXPECT_DOUBLE_EQ(ranges[2].high, 100);
    EXPECT_EQ(ranges[0].lowColour, RGB(255, 0, 0));
    EXPECT_EQ(ranges[0].highColour, RGB(0, 255, 0));
    EXPECT_EQ(ranges[1].highColour, RGB(0, 0, 255));
    EXPECT_EQ(ranges[2].lowColour, RGB(0, 0, 255));
    EXPECT_EQ(ranges[2].highColour, RGB(255, 255, 0));

    // Opening it again shows the stops it made.
    int stops = 0;
    // The bounds 25 and 60 come back as two stops. Confirming without a change must produce the
    // same three ranges again.
    ApplyWithDialog(picker, [&](CGradientCtrlDlg& dialog) { stops = dialog.Gradient()->GetPegCount(); },
                    IDC_GRADIENT_RUN);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(Ranges(picker.Bar).size(), 3u);
}

TEST(CPickerGradient, CancellingTheCustomRampKeepsTheBarAndClearsOnlyItsOwnFlag)
{
    CPickerGradient picker;
    SetDefaultClassRamp(picker.Bar);
    picker.SetRampIndex(CPickerGradient::CustomRamp);
    // The stop is added in the dialog only; leaving with cancel must not carry it into the bar.
    ApplyWithDialog(picker, [](CGradientCtrlDlg& dialog) { dialog.Gradient()->AddPeg(RGB(1, 2, 3), 0.5f); },
                    IDC_GRADIENT_CANCEL);
    EXPECT_EQ(picker.CustomConfirmed, 0);
    const std::vector<Range> ranges = Ranges(picker.Bar);
    ASSERT_EQ(ranges.size(), 2u) << "the default bar is untouched";
    EXPECT_EQ(ranges[1].highColour, RGB(0, 0, 255));

    // No stops: one range from the start colour to the end colour.
    ApplyWithDialog(picker, [](CGradientCtrlDlg& dialog) {
        // The default bar opens with one stop, its inner bound at 50. Deleting that one leaves a
        // single range only if the stop from the cancelled run is really gone.
        dialog.Gradient()->SetSelIndex(0);
        dialog.Gradient()->DeleteSelected();
    }, IDC_GRADIENT_RUN);
    EXPECT_EQ(picker.CustomConfirmed, 1);
    ASSERT_EQ(Ranges(picker.Bar).size(), 1u);
    EXPECT_EQ(Ranges(picker.Bar)[0].lowColour, RGB(255, 0, 0));
    EXPECT_EQ(Ranges(picker.Bar)[0].highColour, RGB(0, 0, 255));

    // A fixed ramp afterwards leaves the confirmation as it was.
    picker.SetRampIndex(3);
    // Starts as true, so the check below passes only if the timer has run and found no dialog.
    bool opened = true;
    ApplyWithDialog(picker, [](CGradientCtrlDlg&) {}, IDC_GRADIENT_RUN, &opened);
    EXPECT_EQ(picker.CustomConfirmed, 1);
    // With a fixed ramp no modal loop has run the timer, so it is still waiting. It has to fire
    // here, while `opened` exists, and it then writes false.
    QApplication::processEvents();
    EXPECT_FALSE(opened) << "a fixed ramp opens no dialog";
}

TEST(CGradientCtrlDlg, PositionsOutsideZeroToOneAreRefusedBeforeAnythingChanges)
{
    CGradientCtrlDlg dialog;
    // Everything is checked inside the modal loop that DoModal starts at the end of the test;
    // until then this code only waits.
    QTimer::singleShot(0, [&] {
        CGradientCtrl* gradient = dialog.Gradient();
        auto* group = qobject_cast<QGroupBox*>(dialog.GetDlgItem(IDC_SELECTED_GROUP));
        // -1 stands for no selection, and in that state there is nothing to delete.
        EXPECT_EQ(group->title(), "選択色 - ID -1 [None]");
        EXPECT_FALSE(dialog.GetDlgItem(IDC_DELETE_PEG)->isEnabled());
        EXPECT_EQ(dialog.GetDlgItemText(IDC_NEW_PEG_POSITION), "0.5");
        EXPECT_EQ(dialog.NewPegColour()->GetColor(), RGB(255, 0, 0));

        // Both ends of 0..1 are meant by the limits; the row with 1 shows that the upper one is
        // accepted. A refusal brings exactly one box and leaves the number of stops as it was.
        static const struct {
            const char* name;
            const char* text;
            bool added;
        } cases[] = {
            {"above one", "1.5", false},
            {"below zero", "-0.1", false},
            {"not a number", "abc", false},
            {"inside", "0.25", true},
            {"the end itself", "1", true},
        };
        for (const auto& c : cases) {
            // New for each row, so the number of boxes counts for this row alone.
            platform::testing::ScriptedMessageBoxes boxes;
            // Accepted stops stay for the following rows, so the count is compared with the one
            // just before. Two remain at the end, at 0.25 and at 1.
            const int before = gradient->GetPegCount();
            dialog.SetDlgItemText(IDC_NEW_PEG_POSITION, QString::fromUtf8(c.text));
            dialog.Button(IDC_ADD_PEG)->click();
            EXPECT_EQ(gradient->GetPegCount(), before + (c.added ? 1 : 0)) << c.name;
            EXPECT_EQ(boxes.Calls().size(), c.added ? 0u : 1u) << c.name;
        }

        // The stop at 0.25 is selected; a position typed out of range leaves it.
        gradient->SetSelIndex(0);
        // The test delivers the selection change itself; the title and the buttons are then
        // checked against the new selection.
        dialog.OnGradientNotify(GradientNotify::SelChange, 0, 0, 0);
        EXPECT_EQ(group->title(), "選択色 - ID 0");
        EXPECT_TRUE(dialog.GetDlgItem(IDC_DELETE_PEG)->isEnabled());
        {
            platform::testing::ScriptedMessageBoxes boxes;
            dialog.Edit(IDC_SELECTED_POSITION)->setText("2");
            // setText does not send the signal for finished editing, so the handler is called
            // directly.
            dialog.OnSelectedPositionEdited();
            EXPECT_EQ(boxes.Calls().size(), 1u);
        }
        EXPECT_FLOAT_EQ(gradient->GetPeg(0).position, 0.25f);
        dialog.Edit(IDC_SELECTED_POSITION)->setText("0.9");
        dialog.OnSelectedPositionEdited();
        // Read through the selection rather than index 0, because stops are kept in the order of
        // their positions and a move can change the index.
        EXPECT_FLOAT_EQ(gradient->GetPeg(gradient->GetSelIndex()).position, 0.9f);
        EXPECT_EQ(gradient->GetSelIndex(), 0) << "0.9 still comes before the stop at 1";

        // The start colour can be recoloured, neither moved nor deleted.
        gradient->SetSelIndex(CGradientCtrl::StartPeg);
        // The start colour has a negative index of its own, -3 in the title, so it can not collide
        // with the stops, which count from 0.
        dialog.OnGradientNotify(GradientNotify::SelChange, CGradientCtrl::StartPeg, 0, 0);
        EXPECT_EQ(group->title(), "選択色 - ID -3 [開始色]");
        EXPECT_FALSE(dialog.GetDlgItem(IDC_DELETE_PEG)->isEnabled());
        EXPECT_FALSE(dialog.GetDlgItem(IDC_SELECTED_POSITION)->isEnabled());
        dialog.SelectedColour()->Choose(RGB(9, 8, 7));
        EXPECT_EQ(gradient->GetStartPegColour(), RGB(9, 8, 7));
        // The start colour is not among the counted stops, so the two added above are still the
        // whole number.
        EXPECT_EQ(gradient->GetPegCount(), 2);
        // Closes the dialog with cancel. DoModal below returns only after this, and its result
        // shows which button ended it.
        dialog.Button(IDC_GRADIENT_CANCEL)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}
