/*
 * Runs the table adapter against a real view and a Shape layer made from CSV text. The first test
 * loads the layer and compares the grid with its records. The second passes settings through an
 * installed dialog function, follows them into view and grid, and then cancels the built-in
 * dialog. GridFixture supplies the files, layer and view for both.
 */
#include "viewer/table/grid_view_table.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/grid_ctrl.h"
#include "viewer/shape/shp_file.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/table/grid_view.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A Shape layer whose table operations are the shared ones, as every
// concrete Shape layer has them.
class TableLayer : public CShpFile {
public:
    void GetAttributeText(GV_DISPINFO* info) override { GetShapeAttributeText(info); }
};

// The directory is declared first and so removed last, after the view and then the layer are gone.
struct GridFixture {
    QTemporaryDir dir;
    TableLayer layer;
    CGridView view;
    GridFixture()
    {
        const std::string shp = shapetest::MakeShapeFromCsv(
            dir, "towns", "name,people,WKT\n札幌,1973000,\"POINT (141.35 43.06)\"\nNaha,317000,\"POINT (127.68 26.21)\"\n",
            "String(12),Integer64(12),WKT\n");
        layer.FileName = shp;
        layer.LayerAlias = "町";
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(layer.OpenShape(shp, "rb+"), TRUE);
        view.resize(400, 300);
    }
};

TEST(GridViewTable, TheTableViewShowsTheLayersRecords)
{
    GridFixture f;
    ASSERT_EQ(f.view.ShowLayerTable(&f.layer), TRUE);
    CGridCtrl* grid = f.view.GetGridCtrl();
    // Two records and the heading row give 3 rows; the record-number column, name and people give
    // 3 columns.
    EXPECT_EQ(grid->GetRowCount(), 3);
    EXPECT_EQ(grid->GetColumnCount(), 3);
    EXPECT_EQ(grid->GetFixedRowCount(), 1);
    EXPECT_EQ(grid->GetFixedColumnCount(), 1);
    EXPECT_TRUE(grid->GetVirtualMode());
    EXPECT_FALSE(grid->IsEditable());
    // Just the last nine characters are compared, the length of "towns.dbf", so whatever precedes
    // the file name does not matter.
    EXPECT_EQ(grid->GetTitle().substr(grid->GetTitle().size() - 9), "towns.dbf");
    EXPECT_EQ(grid->CellInfo(0, 0).text, "FID");
    EXPECT_EQ(grid->CellInfo(0, 1).text, "name");
    EXPECT_EQ(grid->CellInfo(1, 1).text, "札幌");
    EXPECT_EQ(grid->CellInfo(2, 2).text, "317000");
    // Record numbers start at 1, so the second record, in grid row 2, shows 2.
    EXPECT_EQ(grid->CellInfo(2, 0).text, "2");
    EXPECT_EQ(grid->CellInfo(2, 0).format, kRowNumberCellFormat);
    ASSERT_EQ(f.view.ColumnWidths.size(), 3u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grid->GetColumnWidth(c), f.view.ColumnWidths[c]) << c;
    EXPECT_GT(f.view.ColumnWidths[1], f.view.ColumnWidths[0]);
}

TEST(GridViewTable, SettingsDialogResultReachesTheViewAndGrid)
{
    GridFixture f;
    ASSERT_EQ(f.view.ShowLayerTable(&f.layer), TRUE);
    // Takes the dialog's place: it edits font and widths through the pointers, sets two plain
    // values and confirms.
    const GridViewTable::SettingsDialog previous = GridViewTable::SetSettingsDialog([](TableSettingsDialogData& d) {
        d.Font->lfFaceName = "IPAMincho";
        d.Font->lfHeight = -20;
        (*d.ColumnWidths)[2] = 123;
        d.TitleChoice = 1;
        d.StartPageNo = 4;
        return IDOK;
    });
    GridViewTable table(&f.view);
    EXPECT_EQ(f.layer.EditTableSettings(&table), TRUE);
    // Put back before the second half, which needs the built-in dialog, and so that later tests do
    // not meet this function.
    GridViewTable::SetSettingsDialog(previous);
    CGridCtrl* grid = f.view.GetGridCtrl();
    EXPECT_EQ(f.view.Font.faceName, "IPAMincho");
    EXPECT_EQ(f.view.Font.height, -20);
    // The negative height -20 becomes a font of 20 pixels.
    EXPECT_EQ(grid->GetGridFont().pixelSize(), 20);
    EXPECT_EQ(grid->GetColumnWidth(2), 123);
    // The widths are also kept as comma-separated text; the part after the last comma belongs to
    // column 2.
    EXPECT_EQ(f.view.ColumnWidthText.substr(f.view.ColumnWidthText.rfind(',') + 1), "123");
    EXPECT_EQ(f.view.TitleSel, 1);
    EXPECT_EQ(grid->GetTitle(), "町");
    EXPECT_EQ(grid->GetStartPageNo(), 4);

    // Without an installed dialog the table's own dialog runs; its Cancel
    // leaves the settings.
    QTimer::singleShot(0, [] {
        // The timer is set before the call because the modal dialog blocks there; it fires in the
        // dialog's own event loop, finds the active dialog and rejects it.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    EXPECT_EQ(f.layer.EditTableSettings(&table), FALSE);
    // Still the values from the first half: the cancelled dialog changed neither font nor start
    // page.
    EXPECT_EQ(f.view.Font.faceName, "IPAMincho");
    EXPECT_EQ(f.view.StartPageNo, 4);
    // Without a table both operations answer FALSE.
    EXPECT_EQ(f.layer.EditTableSettings(nullptr), FALSE);
    EXPECT_EQ(f.layer.LoadAttributeGrid(nullptr), FALSE);
}

} // namespace
