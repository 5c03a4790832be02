/*
 * Drives the drop-down pickers through simulated mouse moves and releases, and checks the
 * notifications, the resulting selection and the popup's geometry. Most tests open a popup from a
 * PickerFixture, whose signal handlers record what the picker sends. Hovering changes the
 * selection at once, and closing only adds whether it ended in acceptance or cancellation. Each
 * popup has to be closed by a release or by deactivation before the test moves on.
 */
#include "viewer/style/pickers/generic_picker.h"

#include "picker_test_support.h"
#include "viewer/style/pickers/picker_fill_style.h"
#include "viewer/style/pickers/picker_line_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace picker_test;

TEST(PickerCell, PacksRowHighAndColumnLow)
{
    EXPECT_EQ(MakePickerCell(-1, -1), kNoPickerCell);
    // Row 2 fills the upper 16 bits and column 5 the lower 16.
    EXPECT_EQ(MakePickerCell(2, 5), 0x00020005u);
    EXPECT_EQ(PickerCellRow(kNoPickerCell), -1);
    EXPECT_EQ(PickerCellColumn(kNoPickerCell), -1);
    // Each half carries its own -1, so a cell can have a row without a column, and the sign must
    // survive unpacking.
    EXPECT_EQ(PickerCellRow(MakePickerCell(3, -1)), 3);
    EXPECT_EQ(PickerCellColumn(MakePickerCell(3, -1)), -1);
    CPickerLineStyle picker;
    EXPECT_EQ(picker.GetCurSel(), kNoPickerCell) << "a new picker holds no cell";
}

// A fill picker (8 x 6 cells, the last four of the sixth row empty) in a
// window, with its selection at style 9 (row 1, column 1) and the
// notifications it sends recorded.
struct PickerFixture {
    QWidget window;
    CPickerFillStyle* picker = new CPickerFillStyle(&window);
    std::vector<int> codes;
    int droppedDown = 0;

    PickerFixture()
    {
        window.setGeometry(100, 100, 200, 60);
        picker->setGeometry(10, 10, 80, 22);
        // Set before the signals are connected, so the recorded codes hold only what the test
        // itself causes.
        picker->SetFillIndex(9);
        QObject::connect(picker, &CGenericPicker::Notify, [this](int code) { codes.push_back(code); });
        QObject::connect(picker, &CGenericPicker::DroppedDown, [this](PickerCell) { ++droppedDown; });
        window.show();
    }
};

TEST(CGenericPicker, NotificationsFollowTheMouse)
{
    using Step = std::function<void(CGenericPickerPopup*)>;
    // These helpers take the column first, whereas MakePickerCell takes the row first.
    const auto hover = [](int column, int row) {
        return Step([=](CGenericPickerPopup* popup) { Move(popup, CellCentre(popup, column, row)); });
    };
    const auto releaseAt = [](int column, int row) {
        return Step([=](CGenericPickerPopup* popup) { Release(popup, CellCentre(popup, column, row)); });
    };
    const Step releaseOnBorder = [](CGenericPickerPopup* popup) { Release(popup, QPoint(0, 0)); };
    const Step releaseOutside = [](CGenericPickerPopup* popup) { Release(popup, QPoint(-40, popup->height() + 30)); };
    const Step moveOutside = [](CGenericPickerPopup* popup) { Move(popup, QPoint(popup->width() + 50, 10)); };
    // Needs no popup: it emits the application's state signal as if the program had lost the
    // foreground.
    const Step deactivate = [](CGenericPickerPopup*) {
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    };

    static const int kInitial = 9;
    // The expected index is row x 8 + column: hovering column 3 of row 2 gives 19. Row 5 holds
    // styles only in columns 0 to 3, so columns 6 and 7 there are empty and leave the selection
    // alone. A cancelled popup keeps the last hovered style, as in 4 x 8 + 5 = 37, and differs
    // only in its final code.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> codes;
        int fillIndex;
    } cases[] = {
        {"hover_then_release_on_it", {hover(3, 2), releaseAt(3, 2)}, {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}, 19},
        {"release_without_hover_keeps_the_selection", {releaseAt(1, 1)}, {CBN_CLOSEUP, CBN_SELENDOK}, kInitial},
        {"same_cell_twice_reports_once", {hover(2, 0), hover(2, 0), releaseAt(2, 0)},
         {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}, 2},
        {"empty_cell_is_ignored", {hover(6, 5), releaseAt(6, 5)}, {CBN_CLOSEUP, CBN_SELENDOK}, kInitial},
        {"empty_cell_after_hover_keeps_last_hovered", {hover(0, 5), hover(7, 5), releaseAt(7, 5)},
         {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}, 40},
        {"move_beyond_the_grid_is_ignored", {moveOutside, releaseAt(1, 1)}, {CBN_CLOSEUP, CBN_SELENDOK}, kInitial},
        {"release_on_the_border_chooses_last_hovered", {hover(4, 3), releaseOnBorder},
         {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}, 28},
        {"release_outside_cancels_but_keeps_hovered", {hover(5, 4), releaseOutside},
         {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDCANCEL}, 37},
        {"release_outside_without_hover", {releaseOutside}, {CBN_CLOSEUP, CBN_SELENDCANCEL}, kInitial},
        {"deactivation_cancels", {hover(0, 0), deactivate}, {CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDCANCEL}, 0},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so codes and selection start afresh.
        PickerFixture fixture;
        // The guarded pointer becomes null when the popup is deleted, which both the step loop and
        // the last check depend on.
        QPointer<CGenericPickerPopup> popup = OpenPopup(*fixture.picker);
        ASSERT_NE(popup, nullptr) << c.name;
        EXPECT_TRUE(fixture.picker->IsDroppedDown()) << c.name;
        EXPECT_EQ(fixture.droppedDown, 1) << c.name;
        EXPECT_EQ(popup->CurrentCell(), MakePickerCell(1, 1)) << c.name << ": starts at the selection";
        for (const Step& step : c.steps)
            if (popup)
                step(popup);
        EXPECT_EQ(fixture.codes, c.codes) << c.name;
        EXPECT_EQ(fixture.picker->GetFillIndex(), c.fillIndex) << c.name;
        EXPECT_FALSE(fixture.picker->IsDroppedDown()) << c.name;
        QApplication::processEvents();
        // Deferred deletions are not sure to be handled by processEvents here, so they are
        // delivered explicitly before the pointer is tested.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(popup.isNull()) << c.name << ": the popup deletes itself";
    }
}

TEST(CGenericPicker, PopupPacksTheCellsWithTheirMargins)
{
    PickerFixture fixture;
    CGenericPickerPopup* popup = OpenPopup(*fixture.picker);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->CellSize(), QSize(20, 20));
    const QPoint below = fixture.picker->mapToGlobal(QPoint(0, fixture.picker->height()));
    // A border of 2 surrounds the grid and each 20 pixel cell takes 4 more for its margins: 4 + 8
    // x 24 = 196 wide and 4 + 6 x 24 = 148 high, directly below the picker.
    EXPECT_EQ(popup->PopupRect(), QRect(below, QSize(2 * 2 + 8 * (20 + 4), 2 * 2 + 6 * (20 + 4))));
    // A point less than one cell left of the grid still counts as column 0.
    Move(popup, QPoint(1, CellCentre(popup, 0, 3).y()));
    // Row 3, column 0 is style 3 x 8 = 24.
    EXPECT_EQ(fixture.picker->GetFillIndex(), 24);
    // Closes this popup before the next picker opens its own.
    Release(popup, QPoint(1, 1));

    CPickerLineStyle lines(&fixture.window);
    lines.setGeometry(10, 36, 90, 22);
    popup = OpenPopup(lines);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->CellSize(), QSize(90, 14)) << "as wide as the picker";
    // One column of four rows: 4 + 94 = 98 wide and 4 + 4 x 18 = 76 high.
    EXPECT_EQ(popup->PopupRect().size(), QSize(4 + 94, 4 + 4 * 18));
    Release(popup, QPoint(-5, -5));
}

TEST(CGenericPicker, PopupStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int popupWidth = 4 + 8 * 24;
    const int popupHeight = 4 + 6 * 24;
    // The popup is 196 by 148. A window 100 pixels from the right edge leaves too little width for
    // it, and one 60 from the bottom too little height; 400 is ample both ways.
    static const struct {
        const char* name;
        int fromRight;  // window's distance from the screen's right edge
        int fromBottom; // from the bottom edge
        bool shiftedLeft;
        bool above;
    } cases[] = {
        {"room_enough", 400, 400, false, false},
        {"right_edge", 100, 400, true, false},
        {"bottom_edge", 400, 60, false, true},
        {"corner", 100, 60, true, true},
    };
    for (const auto& c : cases) {
        PickerFixture fixture;
        fixture.window.move(screen.width() - c.fromRight, screen.height() - c.fromBottom);
        // Lets the move take effect before the popup works out its place from the picker's
        // position.
        QApplication::processEvents();
        CGenericPickerPopup* popup = OpenPopup(*fixture.picker);
        ASSERT_NE(popup, nullptr) << c.name;
        const QPoint below = fixture.picker->mapToGlobal(QPoint(0, fixture.picker->height()));
        const QRect rect = popup->PopupRect();
        EXPECT_EQ(rect.left(), c.shiftedLeft ? screen.width() - popupWidth : below.x()) << c.name;
        // When flipped, the popup's bottom meets the picker's top, so both heights are taken off
        // the point below the picker.
        EXPECT_EQ(rect.top(), c.above ? below.y() - popupHeight - fixture.picker->height() : below.y()) << c.name;
        // A release far outside cancels and closes the popup before the fixture goes away.
        Release(popup, QPoint(-500, -500));
    }
}

} // namespace
