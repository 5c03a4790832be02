/*
 * Runs the attribute table view against a real legend and status bar, with a test layer that makes
 * up its cell texts from row and column numbers. ShowLayerTable has the layer size and style the
 * grid in LoadAttributeGrid; the texts are then fetched cell by cell through GetAttributeText, so
 * the layer's two counters show how much work the view caused. The host records what the view
 * calls back, such as centring and menu checks. The work file tests go through CXml and need no
 * layer. The print test also needs pdfinfo and pdftotext on the path.
 */
#include "viewer/table/grid_view.h"

#include "platform/desktop/grid_ctrl.h"
#include "viewer/layer/attribute_table_view.h"
#include "viewer/layer/vector_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/print/print_preview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QAction>
#include <QCloseEvent>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A layer with a table of `records` x `fields` that sets the grid up as the
// Shape layers do and counts the cells it is asked for.
class TableLayer : public CVectorObj {
public:
    TableLayer(std::string file, std::string alias, int records, int fields)
        : m_records(records)
        , m_fields(fields)
    {
        LayerKind = Index = 101;
        FileName = std::move(file);
        LayerAlias = std::move(alias);
    }
    BOOL LoadAttributeGrid(AttributeTableView* view) override
    {
        // An empty file name is refused along with a missing grid, because the title below is cut
        // from the file name.
        if (!view || !view->HasGrid() || FileName.empty())
            return FALSE;
        // Clearing has to come before the sizes and styles: it empties a grid that has rows, so a
        // later call would undo them.
        view->ClearTable();
        view->SetVirtualMode(TRUE);
        view->SetEditable(FALSE);
        // Title choice 1 shows the alias; any other choice swaps the last four characters of the
        // file name for ".dbf", so "/d/roads.shp" gives "/d/roads.dbf". The extension must
        // therefore be a dot and three letters.
        view->SetTitle(view->TitleChoice() == 1 ? LayerAlias : FileName.substr(0, FileName.size() - 4) + ".dbf");
        // The counts include the title row and the record number column: 3 records of 2 fields
        // make a grid of 4 rows and 3 columns.
        view->SetRowCount(m_records + 1);
        view->SetColumnCount(m_fields + 1);
        view->SetFixedRowCount(1);
        view->SetFixedColumnCount(1);
        view->SetListMode(TRUE);
        view->SetSingleRowSelection(TRUE);
        view->SetStartPage(view->StartPageNo());
        view->SetGridFont(view->TableFont());
        view->SetRowHeight(0, view->RowHeight());
        // Without records the grid has only row 0, so there is no row 1 to size.
        if (m_records > 0)
            view->SetRowHeight(1, view->RowHeight());
        // The loop runs up to and including m_fields because column 0 holds the record numbers.
        for (int c = 0; c <= m_fields; ++c)
            view->SetColumnWidth(c, 60);
        // Counted only after the guard has passed, so a refused call does not show up as a load.
        ++loads;
        return TRUE;
    }
    void GetAttributeText(GV_DISPINFO* info) override
    {
        // Every call counts, title cells and repeated requests included, so the number measures
        // painting work and not distinct cells.
        ++requests;
        // Grid positions start at the title row and number column, while the names in the texts
        // start at the first record and field. Row 5, column 2 gives "r4c1", row 5, column 0 gives
        // "5" and row 0, column 1 gives "F0".
        if (info->row == 0)
            info->text = info->col == 0 ? "FID" : "F" + std::to_string(info->col - 1);
        else if (info->col == 0)
            info->text = std::to_string(info->row);
        else
            info->text = "r" + std::to_string(info->row - 1) + "c" + std::to_string(info->col - 1);
        info->format = info->col == 0 ? 0x8826 : 0x8825;
    }
    int loads = 0;
    int requests = 0;

private:
    int m_records;
    int m_fields;
};

// Gives the view a working legend and status bar and keeps a log of the other calls. The members
// are public so that a test can switch selection mode and read the logs directly.
class TestTableHost : public GridViewHost {
public:
    CLegendView* Legend() override { return &legend; }
    CProgStatusBar* StatusBar() override { return &statusBar; }
    bool ObjectSelectOn() override { return objectSelect; }
    void CenterOnRecord(int row) override { centred.push_back(row); }
    void SetMenuItemCheck(UINT id, bool checked) override
    {
        // Only switching a check on is logged; an empty list means that no item was checked, not
        // that the view made no call.
        if (checked)
            checkedItems.push_back(id);
    }
    CLegendView legend;
    CProgStatusBar statusBar;
    bool objectSelect = false;
    // Holds the numbers just as the view passes them, in call order.
    std::vector<int> centred;
    std::vector<UINT> checkedItems;
};

// host_ is declared before view_ and so is destroyed after it; the view holds a pointer to the
// host and must not outlive it.
class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view_.SetHost(&host_);
        // The fixed size limits how many cells one paint can show, which the request limit for the
        // million-row table relies on.
        view_.resize(500, 300);
    }
    // Puts a new layer on top of the legend, so the layer added last is top-level item 0. The
    // legend takes ownership; the returned pointer is only borrowed.
    TableLayer* AddLayer(std::string file, std::string alias, int records = 3, int fields = 2)
    {
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        auto layer = std::make_unique<TableLayer>(std::move(file), std::move(alias), records, fields);
        TableLayer* raw = layer.get();
        host_.legend.InsertLayerAtTop(std::move(layer));
        return raw;
    }
    QString Pane0() const { return host_.statusBar.GetPaneText(0); }

    TestTableHost host_;
    CGridView view_;
};

// Builds a work file whose map Printer comes before the table's. Their values differ, for example
// a top margin of 2 against 600, so a test can tell which one was read. With printers = 1 only the
// map's is left.
std::string TableXml(const char* tableChildren, int printers = 2)
{
    std::string xml = "<ChartwiseWorkFile><Map><Printer><DeviceName>map</DeviceName><PaperSize>8</PaperSize>"
                      "<PaperOrient>1</PaperOrient><PaperSource>7</PaperSource><MarginLeft>1</MarginLeft>"
                      "<MarginTop>2</MarginTop><MarginRight>3</MarginRight><MarginBottom>4</MarginBottom>"
                      "</Printer></Map><Table>";
    xml += tableChildren;
    if (printers > 1)
        xml += "<Printer><DeviceName>table</DeviceName><PaperSize>9</PaperSize><PaperOrient>2</PaperOrient>"
               "<PaperSource>7</PaperSource><MarginLeft>500</MarginLeft><MarginTop>600</MarginTop>"
               "<MarginRight>700</MarginRight><MarginBottom>800</MarginBottom></Printer>";
    return xml + "</Table></ChartwiseWorkFile>";
}

TEST_F(GridViewTest, TableElementRoundTrip)
{
    view_.RememberedFileName = "/maps/roads.shp";
    view_.RememberedLayerName = "道路";
    view_.Font.faceName = "IPAGothic";
    view_.Font.height = -14;
    view_.RowHeight = 21;
    view_.ColumnWidthText = "40,80,120";
    view_.PrintHeader = 3;
    view_.PrintFooter = 5;
    view_.PrintGap = 2;
    view_.TitleSel = 1;
    view_.StartPageNo = 7;
    view_.PrintSettings.DeviceName = "PDF";
    view_.PrintSettings.MarginLeft = 1500;

    CXml document;
    CXmlNode root = document.CreateRoot("ChartwiseWorkFile");
    // The map's Printer is written first so that the reader has a wrong one to pick before it
    // reaches the table's own.
    PrinterSettingsRecord mapPrinter;
    mapPrinter.DeviceName = "map printer";
    mapPrinter.WriteXml(&document, root.AppendElement("Map"));
    view_.WriteTableXml(&document, root);
    const std::string text = document.ToText();
    const char* order[] = {"FileName", "LayerName", "lfFaceName", "lfHeight", "RowHeight", "ColumnWidth",
                           "PrintHeader", "PrintFooter", "PrintCap", "TitalSel", "StartPageNo", "Printer"};
    // Searching from <Table> keeps the map's Printer out of the match. If the element were
    // missing, the position would be npos and the first search below would fail too.
    std::size_t at = text.find("<Table>");
    // Each search starts where the last match was found, so the loop passes only if the elements
    // come in this order. The names are compared literally, PrintCap and TitalSel included.
    for (const char* child : order) {
        const std::size_t next = text.find(std::string("<") + child + ">", at);
        ASSERT_NE(next, std::string::npos) << child << " in order in " << text;
        at = next;
    }

    // A fresh view is used, so a field that was not read back would show its default instead of
    // the value written above.
    CGridView read;
    read.ReadTableXml(document.SelectSingleNode("//Table"));
    EXPECT_EQ(read.RememberedFileName, "/maps/roads.shp");
    EXPECT_EQ(read.RememberedLayerName, "道路");
    EXPECT_EQ(read.Font.faceName, "IPAGothic");
    EXPECT_EQ(read.Font.height, -14);
    EXPECT_EQ(read.RowHeight, 21);
    EXPECT_EQ(read.ColumnWidthText, "40,80,120");
    EXPECT_EQ(read.PrintHeader, 3);
    EXPECT_EQ(read.PrintFooter, 5);
    EXPECT_EQ(read.PrintGap, 2);
    EXPECT_EQ(read.TitleSel, 1);
    EXPECT_EQ(read.StartPageNo, 7);
    EXPECT_EQ(read.PrintSettings.DeviceName, "PDF") << "the table's own Printer, not the map's";
    EXPECT_EQ(read.PrintSettings.MarginLeft, 1500);
}

TEST_F(GridViewTest, ReadingTableEdgeCases)
{
    // A complete set of children in reading order, with a face name of 36 characters and an empty
    // ColumnWidth, which is accepted.
    const std::string all = "<FileName>a.shp</FileName><LayerName>a</LayerName><lfFaceName>"
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789</lfFaceName><lfHeight>-12</lfHeight>"
                            "<RowHeight>25</RowHeight><ColumnWidth></ColumnWidth><PrintHeader>2</PrintHeader>"
                            "<PrintFooter>4</PrintFooter><PrintCap>1</PrintCap><TitalSel>0</TitalSel>"
                            "<StartPageNo>1</StartPageNo>";
    {
        CXml document;
        ASSERT_TRUE(document.LoadText(TableXml(all.c_str())));
        CGridView read;
        read.ReadTableXml(document.SelectSingleNode("//Table"));
        EXPECT_EQ(read.Font.faceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234") << "31 characters";
        EXPECT_EQ(read.PrintSettings.MarginTop, 600);
    }
    {
        CXml document;
        ASSERT_TRUE(document.LoadText(TableXml("<FileName>b.shp</FileName><lfFaceName>X</lfFaceName><lfHeight>-9"
                                               "</lfHeight><RowHeight>30</RowHeight><ColumnWidth>1</ColumnWidth>"
                                               "<PrintHeader>1</PrintHeader><PrintFooter>1</PrintFooter><PrintCap>"
                                               "0</PrintCap><TitalSel>1</TitalSel><StartPageNo>3</StartPageNo>")));
        CGridView read;
        // Set beforehand because this document has no LayerName: a missing one must leave the old
        // value alone and not clear it.
        read.RememberedLayerName = "kept";
        read.ReadTableXml(document.SelectSingleNode("//Table"));
        EXPECT_EQ(read.RememberedLayerName, "kept") << "LayerName may be missing";
        EXPECT_EQ(read.StartPageNo, 3);
    }
    {
        CXml document;
        ASSERT_TRUE(document.LoadText(TableXml("<FileName>c.shp</FileName><LayerName>c</LayerName><lfFaceName>Y"
                                               "</lfFaceName><lfHeight>-20</lfHeight>")));
        CGridView read;
        // The document stops after lfHeight, so the read throws at RowHeight. Reading is not all
        // or nothing: the height is already -20, while RowHeight still has the 25 of a new view.
        // Code that catches the exception holds a half-read view.
        EXPECT_THROW(read.ReadTableXml(document.SelectSingleNode("//Table")), XmlElementMissing);
        EXPECT_EQ(read.Font.height, -20) << "fields before the gap keep their new values";
        EXPECT_EQ(read.RowHeight, 25);
    }
    {
        CXml document;
        // Only the map's Printer is in this document. It must not be taken for the table's, and
        // since Printer is read last, the file name has already been set when the read throws.
        ASSERT_TRUE(document.LoadText(TableXml(all.c_str(), 1)));
        CGridView read;
        EXPECT_THROW(read.ReadTableXml(document.SelectSingleNode("//Table")), XmlElementMissing)
            << "the table's Printer is the second of the document";
        EXPECT_EQ(read.RememberedFileName, "a.shp");
    }
}

// Sizes from a damaged or hostile work file are held to what a screen shows;
// sizes in range are read as written.
TEST_F(GridViewTest, StoredSizesAreHeldToASaneRange)
{
    // Heights are held to -500..500, row heights to 0..1000 and column widths to 0..4000. In the
    // last case -5 becomes 0 and 99999999999, too large for a 32-bit int, becomes 4000, while the
    // empty part, "80px" and "abc" stay as written, so the number and order of the parts do not
    // change.
    static const struct {
        const char* name;
        const char* height;
        const char* rowHeight;
        const char* widths;
        int expectedHeight;
        int expectedRowHeight;
        const char* expectedWidths;
    } cases[] = {
        {"in_range", "-14", "21", "40,80,120", -14, 21, "40,80,120"},
        {"hostile", "-2147483647", "2147483647", "2147483647,2147483647,2147483647", -500, 1000, "4000,4000,4000"},
        {"negative_and_junk", "2147483647", "-30", "-5,,80px,abc,99999999999", 500, 0, "0,,80px,abc,4000"},
    };
    for (const auto& c : cases) {
        const std::string children = std::string("<FileName>a.shp</FileName><lfFaceName>X</lfFaceName><lfHeight>")
            + c.height + "</lfHeight><RowHeight>" + c.rowHeight + "</RowHeight><ColumnWidth>" + c.widths
            + "</ColumnWidth><PrintHeader>1</PrintHeader><PrintFooter>1</PrintFooter><PrintCap>0</PrintCap>"
              "<TitalSel>0</TitalSel><StartPageNo>1</StartPageNo>";
        CXml document;
        ASSERT_TRUE(document.LoadText(TableXml(children.c_str()))) << c.name;
        CGridView read;
        read.ReadTableXml(document.SelectSingleNode("//Table"));
        EXPECT_EQ(read.Font.height, c.expectedHeight) << c.name;
        EXPECT_EQ(read.RowHeight, c.expectedRowHeight) << c.name;
        EXPECT_EQ(read.ColumnWidthText, c.expectedWidths) << c.name;
    }
}

TEST_F(GridViewTest, VirtualTableAsksOnlyForTheCellsShown)
{
    TableLayer* layer = AddLayer("/d/big.shp", "big", 1000000, 3);
    // The clock covers loading, showing and one full paint, so a step that walks through all the
    // rows would break the limit.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(view_.ShowLayerTable(layer));
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    // Renders the widget at once, so the request count below does not depend on when the window
    // system delivers a paint.
    view_.grab();
    EXPECT_LT(timer.elapsed(), 1000) << "loading and showing a million rows";
    EXPECT_GT(layer->requests, 0);
    EXPECT_LT(layer->requests, 2000) << "a million rows cost only what is painted";
    CGridCtrl* grid = view_.GetGridCtrl();
    EXPECT_EQ(grid->GetRowCount(), 1000001);
    // Asking for one cell goes through to the layer with the grid's own row and column, title row
    // and number column included.
    EXPECT_EQ(grid->GetItemText(5, 2), "r4c1");
    EXPECT_EQ(grid->GetItemText(0, 0), "FID");
    // The Qt model leaves out the fixed row and column, so its section 0 is grid column 1 and its
    // vertical section 4 is grid row 5.
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "F0") << "row 0 is the title row";
    EXPECT_EQ(grid->model()->headerData(4, Qt::Vertical).toString(), "5") << "column 0 the record numbers";
    EXPECT_EQ(view_.RememberedFileName, "/d/big.shp");
    EXPECT_EQ(view_.RememberedLayerName, "big");

    view_.NotifyOn = false;
    EXPECT_EQ(grid->GetItemText(5, 2), "r4c1") << "a paint while notifications are off still gets the texts";
    view_.NotifyOn = true;
    // Without a layer there is nobody to ask, and the cell must come back empty instead of failing
    // or keeping its last text.
    view_.LinkedLayer = nullptr;
    EXPECT_EQ(grid->GetItemText(5, 2), "") << "no linked layer: empty cells";
}

TEST_F(GridViewTest, SelectRecordRowSelectsTheRecordsRow)
{
    // Records count from 0 and row 0 is the title, so record 0 is row 1 and record 4999 is row
    // 5000, the last row of the grid.
    static const struct {
        const char* name;
        int record;
    } cases[] = {{"first_record_is_row_1", 0}, {"far_down", 4999}};
    TableLayer* layer = AddLayer("/d/a.shp", "a", 5000, 4);
    ASSERT_TRUE(view_.ShowLayerTable(layer));
    view_.show();
    for (const auto& c : cases) {
        ASSERT_TRUE(view_.SelectRecordRow(c.record));
        const GridCellRange range = view_.GetGridCtrl()->GetSelectedRange();
        EXPECT_EQ(range.minRow, c.record + 1) << c.name;
        EXPECT_EQ(range.maxRow, c.record + 1) << c.name;
        EXPECT_EQ(range.minCol, 1) << c.name << ": every data column";
        EXPECT_EQ(range.maxCol, 4) << c.name;
        EXPECT_EQ(Pane0(), QString::fromUtf8("属性行:%1").arg(c.record + 1)) << c.name;
        // Notifications have to be on after the call, or later selections would go unreported.
        EXPECT_TRUE(view_.NotifyOn) << c.name;
    }
    CGridCtrl* grid = view_.GetGridCtrl();
    const QRect shown = grid->visualRect(grid->model()->index(4998, 0));
    EXPECT_TRUE(grid->viewport()->rect().intersects(shown)) << "the row was scrolled into view";
}

TEST_F(GridViewTest, ClearTableForgetsOnlyWhenTheGridHasRows)
{
    // The names are set while the grid still has no rows. ClearTable must then keep them and still
    // return TRUE, as a work file's names are set before its table is loaded.
    view_.RememberedFileName = "/d/x.shp";
    view_.RememberedLayerName = "x";
    EXPECT_TRUE(view_.ClearTable());
    EXPECT_EQ(view_.RememberedFileName, "/d/x.shp") << "an empty grid is left alone";

    TableLayer* layer = AddLayer("/d/a.shp", "a");
    ASSERT_TRUE(view_.ShowLayerTable(layer));
    // Widths are filled in by hand so that the checks below can tell a reset from values that were
    // empty all along.
    view_.ColumnWidthText = "1,2,3";
    view_.ColumnWidths = {1, 2, 3};
    EXPECT_TRUE(view_.ClearTable());
    EXPECT_EQ(view_.LinkedLayer, nullptr);
    EXPECT_EQ(view_.RememberedFileName, "");
    EXPECT_EQ(view_.RememberedLayerName, "");
    EXPECT_EQ(view_.ColumnWidthText, "");
    EXPECT_TRUE(view_.ColumnWidths.empty());
    EXPECT_EQ(view_.GetGridCtrl()->GetRowCount(), 0);
}

TEST_F(GridViewTest, ClickShowsTheCellAndPicksTheFeatureInSelectionMode)
{
    TableLayer* other = AddLayer("/d/other.shp", "other");
    TableLayer* layer = AddLayer("/d/a.shp", "a", 10, 3);
    ASSERT_TRUE(view_.ShowLayerTable(layer));
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    CGridCtrl* grid = view_.GetGridCtrl();
    // Takes grid rows and columns and subtracts 1 from each, because the model does not count the
    // fixed ones. The cell must be on screen, since the click goes to the middle of its visible
    // rectangle.
    auto click = [&](int row, int col) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, col - 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };

    click(3, 2);
    EXPECT_EQ(Pane0(), QString::fromUtf8("選択行:3 列:2"));
    EXPECT_TRUE(host_.centred.empty()) << "selection mode off";

    host_.objectSelect = true;
    // The other layer is made current first, so the check after the click can pass only if the
    // click itself changes the current layer.
    ASSERT_TRUE(host_.legend.SelectLayerItem(other));
    click(4, 1);
    EXPECT_EQ(host_.legend.GetCurrentLayer(), layer) << "the linked layer becomes the legend's current one";
    // The host is given the grid row, 4, and not the record number counted from 0, which would be
    // 3.
    EXPECT_EQ(host_.centred, (std::vector<int> {4}));

    // The linked layer was added last and is therefore item 0. Selection mode is still on, so the
    // next click must find out that the layer is gone: the status text still changes, but nothing
    // is centred.
    delete host_.legend.topLevelItem(0); // the linked layer leaves the legend
    click(2, 1);
    EXPECT_EQ(Pane0(), QString::fromUtf8("選択行:2 列:1"));
    EXPECT_EQ(host_.centred.size(), 1u) << "nothing more without the layer";
}

TEST_F(GridViewTest, RelinkAfterLoadShowsTheSavedLayersTable)
{
    // Rivers is added later and lies above roads, so taking the top layer would not pass for
    // finding the saved one.
    TableLayer* roads = AddLayer("/d/roads.shp", "roads");
    AddLayer("/d/rivers.shp", "rivers");

    // The failing case runs first, while the grid is empty and nothing is checked, so its checks
    // cannot be upset by a table that was loaded earlier.
    view_.RememberedFileName = "/d/missing.shp";
    view_.RememberedLayerName = "missing";
    view_.RelinkAfterLoad();
    EXPECT_EQ(view_.GetGridCtrl()->GetRowCount(), 0) << "a layer not in the legend leaves the table empty";
    EXPECT_FALSE(host_.legend.AttributeTableOn());
    EXPECT_TRUE(host_.checkedItems.empty());

    view_.RememberedFileName = "/d/roads.shp";
    view_.RememberedLayerName = "roads";
    view_.RelinkAfterLoad();
    EXPECT_EQ(view_.LinkedLayer, roads);
    EXPECT_EQ(roads->loads, 1);
    // Three records from AddLayer's default and the title row.
    EXPECT_EQ(view_.GetGridCtrl()->GetRowCount(), 4);
    EXPECT_TRUE(host_.legend.AttributeTableOn());
    // Exactly one entry: the failed attempt above added none and the successful one checks the
    // item once.
    EXPECT_EQ(host_.checkedItems, (std::vector<UINT> {62029}));
    EXPECT_EQ(view_.RememberedFileName, "/d/roads.shp");

    // Showing the layer that is already linked must not run LoadAttributeGrid again, which would
    // clear and rebuild the grid.
    view_.ShowLayerTable(roads);
    EXPECT_EQ(roads->loads, 1) << "the linked layer is only repainted";
}

// The table shares the map's preview frame: its captions, one preview at a
// time, and the print button that prints and closes.
TEST_F(GridViewTest, PreviewTakesTheMainWindowsPlaceOnce)
{
    QWidget mainWindow;
    // The main window is the Qt parent and deletes the table, so it is not deleted here. Both are
    // gone before the fixture's host_.
    CGridView* table = new CGridView(&mainWindow);
    table->SetHost(&host_);
    // 120 records are enough to need more than one page, which the page count below checks.
    TableLayer* layer = AddLayer("/d/a.shp", "a", 120, 2);
    ASSERT_TRUE(table->ShowLayerTable(layer));
    mainWindow.setGeometry(100, 100, 640, 480);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));

    // Both buttons end the preview. The second case also shows that a new preview can be opened
    // after the first has been closed.
    static const struct {
        const char* name;
        int closingButton;
    } cases[] = {
        {"close_button", 58112},
        {"print_button", 58116},
    };
    for (const auto& c : cases) {
        table->OnFilePrintPreview();
        ASSERT_TRUE(table->PreviewRunning()) << c.name;
        CPrintPreviewFrame* preview = table->Preview();
        EXPECT_TRUE(mainWindow.isHidden()) << c.name << ": the preview stands in for the main window";
        EXPECT_EQ(preview->windowTitle(), "印刷プレビュー");
        EXPECT_EQ(preview->geometry().size(), mainWindow.frameGeometry().size()) << c.name;
        EXPECT_GE(preview->Preview()->pageCount(), 2) << c.name << ": the table's pages";
        EXPECT_EQ(preview->Button(58116)->text(), QString::fromUtf8("印刷(&P)"));
        EXPECT_EQ(preview->Button(58113)->text(), QString::fromUtf8("2ﾍﾟｰｼﾞ(&T)"));
        // Goes through the menu command this time; the same frame pointer afterwards means that no
        // second frame was made.
        table->OnCmdMsg(CGridView::ID_FILE_PRINT_PREVIEW);
        EXPECT_EQ(table->Preview(), preview) << c.name << ": a second preview only brings the first forward";

        // Sent directly, so the event has been handled by the time the next line runs.
        QCloseEvent close;
        QApplication::sendEvent(preview, &close);
        EXPECT_TRUE(table->PreviewRunning()) << c.name << ": the close box does nothing";

        // The frame may go away from here on, so preview is not used again in this round.
        preview->Button(c.closingButton)->trigger();
        EXPECT_FALSE(mainWindow.isHidden()) << c.name << ": the main window comes back";
        EXPECT_FALSE(table->PreviewRunning()) << c.name;
        // No event loop runs between the rounds, so objects released with deleteLater would pile
        // up. Sending the deferred deletes here removes them before the next preview opens.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(GridViewTest, PrintsPagesWithTitleAndStartPageToPdf)
{
    TableLayer* layer = AddLayer("/d/roads.shp", "道路", 120, 3);
    // A start page other than 1 makes the printed number differ from the page's place in the
    // document.
    view_.StartPageNo = 5;
    ASSERT_TRUE(view_.ShowLayerTable(layer));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("table.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // The test sets no paper size or orientation on the printer, so the landscape page checked
    // below has to come from PrintTo.
    ASSERT_TRUE(view_.PrintTo(&printer));

    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(20000)) << "pdfinfo (poppler-utils) is needed";
    const QString facts = QString::fromUtf8(info.readAllStandardOutput());
    // Only the first digit of the count is looked at, so a single page fails, and so would 10 to
    // 19 pages.
    EXPECT_TRUE(facts.contains(QRegularExpression("Pages:\\s+[2-9]"))) << facts.toStdString();
    EXPECT_TRUE(facts.contains(QRegularExpression("Page size:\\s+842 x 595"))) << "A4 landscape: " << facts.toStdString();

    QProcess text;
    // Extracts page 1 only. The layout option keeps each grid row on one text line, and the final
    // dash sends the text to standard output.
    text.start("pdftotext", {"-f", "1", "-l", "1", "-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    // The .dbf path is the title for the default choice, not the alias. r0c0 is the first record's
    // first field, and r3c2 the fourth record's last field.
    for (const char* expected : {"/d/roads.dbf", "FID", "F2", "r0c0", "r3c2"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << " in " << page.toStdString();
    // The 5 must stand alone at the end of a line. Record number 5 does not match, as its line
    // goes on to cells such as r4c2, where no separate 5 closes the line.
    EXPECT_TRUE(page.contains(QRegularExpression("\\b5\\s*$", QRegularExpression::MultilineOption)))
        << "the first page carries the start page number: " << page.toStdString();

    const QString folder = QStringLiteral(CHARTWISE_PROGRAM_DIR "/../test-artefacts");
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so the result of an earlier run has to go first. The copy is
    // needed because the temporary folder is deleted when the test ends.
    QFile::remove(folder + "/attribute_table.pdf");
    QFile::copy(pdf, folder + "/attribute_table.pdf"); // kept for a look
}

} // namespace
