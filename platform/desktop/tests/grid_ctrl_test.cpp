#include "platform/desktop/grid_ctrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

// A 4 x 3 grid with a title row and a number column, texts stored in it.
void Fill(CGridCtrl& grid)
{
    grid.SetRowCount(4);
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(grid.SetItemText(r, c, std::to_string(r) + ":" + std::to_string(c)));
}

TEST(GridCtrl, FixedRowAndColumnAreTheHeadersInGridCoordinates)
{
    CGridCtrl grid;
    Fill(grid);
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(grid.model()->columnCount(), 2);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "0:2");
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), "3:0");
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "1:1");

    static const struct {
        const char* name;
        int col;
        int width;
    } widths[] = {{"number_column", 0, 44}, {"data_column", 2, 90}};
    for (const auto& w : widths) {
        ASSERT_TRUE(grid.SetColumnWidth(w.col, w.width)) << w.name;
        EXPECT_EQ(grid.GetColumnWidth(w.col), w.width) << w.name;
    }
    ASSERT_TRUE(grid.SetRowHeight(0, 31));
    EXPECT_EQ(grid.GetRowHeight(0), 31);
    ASSERT_TRUE(grid.SetRowHeight(2, 17));
    EXPECT_EQ(grid.GetRowHeight(2), 17);
    EXPECT_FALSE(grid.SetItemText(4, 0, "x")) << "outside the grid";
    EXPECT_FALSE(grid.SetColumnWidth(3, 10));

    grid.SetFocusCell(2, 1);
    EXPECT_EQ(grid.GetFocusCell().row, 2);
    EXPECT_EQ(grid.GetFocusCell().col, 1);
    ASSERT_TRUE(grid.DeleteAllItems());
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetItemText(1, 1), "");
}

TEST(GridCtrl, VirtualModeAsksTheOwnerForEveryCell)
{
    CGridCtrl grid;
    std::vector<std::pair<int, int>> asked;
    grid.SetNotifyHandler([&](int code, GridDisplayInfo* info) {
        if (code != GVN_GETDISPINFO)
            return;
        asked.emplace_back(info->row, info->col);
        info->text = "v" + std::to_string(info->row * 10 + info->col);
        info->format = DT_RIGHT | DT_VCENTER;
    });
    grid.SetVirtualMode(true);
    grid.SetRowCount(3);
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    EXPECT_FALSE(grid.SetItemText(1, 1, "kept?")) << "a virtual grid holds no text";
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), "v21");
    EXPECT_EQ(asked.back(), std::make_pair(2, 1));
    const auto align = grid.model()->index(1, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_EQ(align, Qt::AlignRight | Qt::AlignVCenter);
}

TEST(GridCtrl, CopyAndPasteCellsAsTabSeparatedLines)
{
    CGridCtrl grid;
    Fill(grid);
    grid.SetSelectedRange(1, 1, 2, 2);
    const GridCellRange range = grid.GetSelectedRange();
    EXPECT_EQ(range.minRow, 1);
    EXPECT_EQ(range.maxCol, 2);
    ASSERT_TRUE(grid.OnCmdMsg(ID_EDIT_COPY));
    EXPECT_EQ(QApplication::clipboard()->text(), "1:1\t1:2\r\n2:1\t2:2\r\n");

    QApplication::clipboard()->setText("a\tb\r\nc\r\n");
    grid.SetFocusCell(2, 1);
    ASSERT_TRUE(grid.OnCmdMsg(ID_EDIT_PASTE));
    EXPECT_EQ(grid.GetItemText(2, 1), "a");
    EXPECT_EQ(grid.GetItemText(2, 2), "b");
    EXPECT_EQ(grid.GetItemText(3, 1), "c");
    EXPECT_EQ(grid.GetItemText(3, 2), "3:2") << "cells beyond the pasted text stay";
    EXPECT_FALSE(grid.OnCmdMsg(57600)) << "other commands are not the grid's";
}

} // namespace

TEST(GridCtrl, CheckAndDropDownCellsKeepTheirTexts)
{
    CGridCtrl grid;
    grid.SetRowCount(3);
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetItemText(1, 1, "name");
    grid.SetItemText(1, 2, "Text");
    EXPECT_FALSE(grid.SetCellType(0, 1, GridCellType::Check)) << "a fixed cell keeps its type";
    ASSERT_TRUE(grid.SetCellType(1, 1, GridCellType::Check));
    ASSERT_TRUE(grid.SetCheck(1, 1, true));
    ASSERT_TRUE(grid.SetCellType(1, 2, GridCellType::Combo));
    ASSERT_TRUE(grid.SetCellOptions(1, 2, {"Text", "Double", "Integer"}));
    EXPECT_FALSE(grid.SetCheck(1, 2, true)) << "only check cells have a check";
    EXPECT_EQ(grid.GetItemText(1, 1), "name");

    // The box toggles as a click on it does, through the view's model.
    QAbstractItemModel* model = grid.model();
    const QModelIndex check = model->index(0, 0);
    EXPECT_TRUE(model->flags(check) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model->data(check, Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(model->setData(check, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(grid.GetCheck(1, 1));
    EXPECT_EQ(grid.GetItemText(1, 1), "name");

    // The drop-down editor offers the options and takes a typed text too.
    const QModelIndex combo = model->index(0, 1);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(grid.itemDelegate()->createEditor(grid.viewport(), option, combo));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), "Integer");
    grid.itemDelegate()->setEditorData(box, combo);
    EXPECT_EQ(box->currentText(), "Text");
    box->setCurrentIndex(1);
    grid.itemDelegate()->setModelData(box, model, combo);
    EXPECT_EQ(grid.GetItemText(1, 2), "Double");
    box->setEditText("Date");
    grid.itemDelegate()->setModelData(box, model, combo);
    EXPECT_EQ(grid.GetItemText(1, 2), "Date");

    // A plain cell still edits in a line editor; shrinking forgets cell types.
    std::unique_ptr<QWidget> plain(grid.itemDelegate()->createEditor(grid.viewport(), option, model->index(1, 0)));
    EXPECT_EQ(qobject_cast<QComboBox*>(plain.get()), nullptr);
    grid.SetRowCount(1);
    grid.SetRowCount(3);
    EXPECT_EQ(grid.GetCellType(1, 1), GridCellType::Text);
}

TEST(GridCtrl, TheCornerTextStaysInTheCorner)
{
    // The corner cell shows its text; the scroll bars look the same whatever it says.
    QImage corners[2];
    QImage bars[2];
    for (int i = 0; i < 2; ++i) {
        CGridCtrl grid;
        grid.resize(200, 120);
        grid.SetRowCount(3);
        grid.SetColumnCount(3);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        grid.SetItemText(0, 0, i == 0 ? "" : "WWWW");
        // Numbers in the fixed column give the corner its width.
        grid.SetItemText(1, 0, "1000");
        grid.SetItemText(2, 0, "2000");
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grid.show();
        QApplication::processEvents();
        auto* corner = grid.findChild<QAbstractButton*>();
        ASSERT_NE(corner, nullptr);
        ASSERT_GT(corner->width(), 10);
        corners[i] = corner->grab().toImage();
        bars[i] = grid.verticalScrollBar()->parentWidget()->grab().toImage();
    }
    EXPECT_EQ(bars[0], bars[1]);
    // Only the text tells the two corners apart: its pixels are the button text's colour.
    ASSERT_EQ(corners[0].size(), corners[1].size());
    const QColor text = QApplication::palette().buttonText().color();
    int changed = 0;
    int textPixels = 0;
    for (int y = 0; y < corners[1].height(); ++y)
        for (int x = 0; x < corners[1].width(); ++x) {
            if (corners[0].pixel(x, y) != corners[1].pixel(x, y))
                ++changed;
            if (QColor(corners[1].pixel(x, y)) == text && QColor(corners[0].pixel(x, y)) != text)
                ++textPixels;
        }
    EXPECT_GT(changed, 0) << "the corner does not show its text";
    EXPECT_GT(textPixels, 0) << "no pixel of the corner is drawn in the text colour";
}

TEST(GridCtrl, InsertAndDeleteMoveTheCellsBehind)
{
    CGridCtrl grid;
    grid.SetRowCount(3);
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid.SetItemText(r, c, std::to_string(r) + std::to_string(c));
    grid.SetCellType(2, 2, GridCellType::Combo);

    ASSERT_TRUE(grid.InsertColumn(1));
    EXPECT_EQ(grid.GetColumnCount(), 4);
    EXPECT_EQ(grid.GetItemText(0, 1), "");
    EXPECT_EQ(grid.GetItemText(0, 2), "01");
    EXPECT_EQ(grid.GetCellType(2, 3), GridCellType::Combo);
    ASSERT_TRUE(grid.InsertRow(1));
    EXPECT_EQ(grid.GetItemText(2, 2), "11");
    EXPECT_EQ(grid.GetItemText(1, 2), "");
    ASSERT_TRUE(grid.DeleteRow(1));
    ASSERT_TRUE(grid.DeleteColumn(1));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grid.GetItemText(r, c), std::to_string(r) + std::to_string(c));
    EXPECT_EQ(grid.GetCellType(2, 2), GridCellType::Combo);
    EXPECT_FALSE(grid.DeleteColumn(3));
    EXPECT_FALSE(grid.InsertRow(4));
}

TEST(GridCtrl, EditAndMouseSelectionNotifyTheirCells)
{
    CGridCtrl grid;
    grid.SetRowCount(4);
    grid.SetColumnCount(3);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.resize(300, 200);
    grid.show();
    std::vector<std::tuple<int, int, int>> seen;
    grid.SetNotifyHandler([&](int code, GridDisplayInfo* info) {
        if (info && code != GVN_GETDISPINFO && code != NM_CLICK)
            seen.emplace_back(code, info->row, info->col);
    });
    const auto centre = [&](int row, int col) { return grid.visualRect(grid.model()->index(row - 1, col - 1)).center(); };
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(1, 1));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, centre(3, 2));
    grid.setCurrentIndex(grid.model()->index(1, 0));
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
    ASSERT_TRUE(editor);
    editor->setText("x");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    const std::vector<std::tuple<int, int, int>> expected = {
        {GVN_SELCHANGING, 1, 1}, {GVN_SELCHANGED, 3, 2}, {GVN_BEGINLABELEDIT, 2, 1}, {GVN_ENDLABELEDIT, 2, 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(grid.GetItemText(2, 1), "x");
}
