/*
 * Checks the attribute table of a shape layer: the text of single cells, the set-up of the grid
 * that shows them, and the settings dialog. Data sets are written by ogr2ogr, opened through
 * CShpFile or CShpText, and their cells compared with what ogrinfo prints for the same file. For
 * the grid tests, LoadAttributeTable and EditAttributeTableSettings work on a RecordingTable,
 * which keeps what the layer sets so that it can be compared afterwards. The settings test loads
 * the table first, because the dialog starts from the widths which that step worked out.
 */
#include "viewer/shape/shp_file.h"

#include "platform/desktop/button_ids.h"
#include "viewer/layer/attribute_table_view.h"
#include "viewer/shape/labels/shp_text.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using shapetest::MakeShapeFromCsv;

namespace {

// Two records of every field kind; the logical field is added by shapelib,
// since ogr2ogr writes no logical fields.
std::string MakeAttributeFixture(const QTemporaryDir& dir)
{
    // The values sit at the edges of their kinds: big needs more than 32 bits, and the second name
    // takes 15 bytes in CP932 but 22 in UTF-8, so it fits the 20-byte field only in CP932.
    const std::string shp = MakeShapeFromCsv(
        dir, "attrs",
        "name,small,big,real,day,WKT\n"
        "Tokyo,12345,12345678901,123.456,2024-01-31,\"POINT (139.7 35.6)\"\n"
        "東京都 千代田区,-5,-9876543210,-0.5,1999-12-01,\"POINT (135.5 34.7)\"\n",
        "String(20),Integer(5),Integer64(12),Real(10.3),Date,WKT\n");
    DBFHandle dbf = DBFOpen(shp.c_str(), "rb+");
    // EXPECT instead of ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. The if below then keeps a null handle from being used.
    EXPECT_TRUE(dbf);
    if (dbf) {
        // The new field comes after the five from the CSV, so it has index 5 and shows in grid
        // column 6.
        const int field = DBFAddNativeFieldType(dbf, "ok", 'L', 1, 0);
        DBFWriteLogicalAttribute(dbf, 0, field, 'T');
        DBFWriteLogicalAttribute(dbf, 1, field, 'F');
        // Closing writes the changed header and the last record to disk; the tests open the file
        // again by name and would otherwise miss the new field.
        DBFClose(dbf);
    }
    return shp;
}

// Asks for one cell in grid coordinates: row 0 holds the titles, column 0 the row numbers, and
// record r, field f is the cell (r + 1, f + 1).
GV_DISPINFO Cell(const CShpFile& file, int row, int col)
{
    GV_DISPINFO info;
    info.row = row;
    info.col = col;
    // Text and format start with recognisable values, so a cell that was left alone can be told
    // from one that was set to empty.
    info.text = "untouched";
    info.format = 7;
    file.GetShapeAttributeText(&info);
    return info;
}

TEST(ShapeAttributeText, ValuesEqualOgrInfo)
{
    QTemporaryDir dir;
    const std::string shp = MakeAttributeFixture(dir);
    CShpFile file;
    ASSERT_EQ(file.OpenShape(shp, "rb+"), TRUE);
    const auto features = shapetest::OgrInfoValues(shp);
    ASSERT_EQ(features.size(), 2u);
    // The loops below index ogrinfo's values by the layer's field numbers, so the counts have to
    // agree before they run.
    ASSERT_EQ(static_cast<int>(features[0].size()), file.FieldCount);
    for (int record = 0; record < 2; ++record) {
        for (int field = 0; field < file.FieldCount; ++field) {
            const auto& [name, expected] = features[record][field];
            const GV_DISPINFO header = Cell(file, 0, field + 1);
            EXPECT_EQ(QString::fromStdString(header.text), name);
            const GV_DISPINFO cell = Cell(file, record + 1, field + 1);
            const QString ours = QString::fromStdString(cell.text);
            EXPECT_EQ(cell.format, kValueCellFormat);
            // Reals are compared as numbers because the digits differ: the table shows -0.500000
            // where ogrinfo may print fewer decimals. Dates lose ogrinfo's slashes, so 2024/01/31
            // is compared as 20240131.
            if (name == "real")
                EXPECT_DOUBLE_EQ(ours.toDouble(), expected.toDouble()) << ours.toStdString();
            else if (name == "day")
                EXPECT_EQ(ours, QString(expected).remove('/')) << "dates show as stored";
            else
                EXPECT_EQ(ours, expected) << name.toStdString();
        }
    }
    // Whole numbers wider than 32 bits, reals with six decimals.
    EXPECT_EQ(Cell(file, 1, 3).text, "12345678901");
    // Column 3 is field 2, "big"; the sign has to survive along with the digits beyond 32 bits.
    EXPECT_EQ(Cell(file, 2, 3).text, "-9876543210");
    EXPECT_EQ(Cell(file, 2, 4).text, "-0.500000");
    EXPECT_EQ(Cell(file, 2, 1).text, "東京都 千代田区");
}

TEST(ShapeAttributeText, HeaderRowNumbersAndOutOfRangeCells)
{
    QTemporaryDir dir;
    const std::string shp = MakeAttributeFixture(dir);
    CShpFile file;
    ASSERT_EQ(file.OpenShape(shp, "rb"), TRUE);
    // Three outcomes are told apart. A negative row or column leaves the request untouched, an
    // index past the end gives empty text with the format of its area, and the rest give text and
    // format. With two records, row 3 is the first one past the end.
    static const struct {
        const char* name;
        int row, col;
        const char* text;
        UINT format;
    } cases[] = {
        {"corner", 0, 0, "FID", kHeaderCellFormat},
        {"field_title", 0, 1, "name", kHeaderCellFormat},
        {"row_number", 1, 0, "1", kRowNumberCellFormat},
        {"last_row_number", 2, 0, "2", kRowNumberCellFormat},
        {"negative_row", -1, 1, "untouched", 7},
        {"negative_column", 1, -1, "untouched", 7},
        {"past_the_records", 3, 1, "", kValueCellFormat},
        {"past_the_fields", 1, 99, "", kValueCellFormat},
        {"title_past_the_fields", 0, 99, "", kHeaderCellFormat},
    };
    for (const auto& c : cases) {
        const GV_DISPINFO cell = Cell(file, c.row, c.col);
        EXPECT_EQ(cell.text, c.text) << c.name;
        EXPECT_EQ(cell.format, c.format) << c.name;
    }
}

// Records what a layer does to the table and its grid; text widths are
// 10 pixels per character.
class RecordingTable : public AttributeTableView {
public:
    // What the layer reads or edits through the references below; a test sets these before the
    // call.
    bool grid = true;
    int clears = 0;
    LOGFONT font;
    int rowHeight = 25;
    std::string widthText;
    std::vector<int> widths;
    int header = 2, footer = 4, titleChoice = 0, startPage = 1;
    // Answers with Cancel unless a test puts its own function here, so no real dialog opens.
    std::function<int(TableSettingsDialogData&)> dialog = [](TableSettingsDialogData&) { return IDCANCEL; };

    // What the layer has set on the grid, compared after the call.
    std::string title;
    int rows = 0, columns = 0, fixedRows = 0, fixedColumns = 0, gridStartPage = 0;
    // editable starts as true and the other flags as false, the opposite of what the set-up should
    // leave, so a setter that is not called shows up.
    bool virtualMode = false, editable = true, listMode = false, singleRow = false;
    LOGFONT gridFont;
    // Holds just the rows whose height was set, so an empty map means that SetRowHeight was not
    // called.
    std::map<int, int> rowHeights;
    std::map<int, int> columnWidths;
    int invalidations = 0;

    RecordingTable()
    {
        font.lfFaceName = "MS UI Gothic";
        font.lfHeight = -12;
    }

    bool HasGrid() const override { return grid; }
    void ClearTable() override
    {
        ++clears;
        // Both forms of the widths go, the numbers and the saved text, so a set-up after this has
        // to measure its columns.
        widths.clear();
        widthText.clear();
    }
    LOGFONT& TableFont() override { return font; }
    int& RowHeight() override { return rowHeight; }
    std::string& ColumnWidthText() override { return widthText; }
    std::vector<int>& ColumnWidths() override { return widths; }
    int& PrintHeader() override { return header; }
    int& PrintFooter() override { return footer; }
    int& TitleChoice() override { return titleChoice; }
    int& StartPageNo() override { return startPage; }
    BOOL HideProgramName() const override { return TRUE; }
    CPrint* Printer() override { return nullptr; }
    int TextWidth(const std::string& text) const override
    {
        // Counts characters of the decoded text, not its bytes: "道路" is 20 pixels wide, though it
        // takes 6 bytes in UTF-8.
        return 10 * static_cast<int>(QString::fromStdString(text).size());
    }
    void Invalidate() override { ++invalidations; }
    int RunSettingsDialog(TableSettingsDialogData& data) override { return dialog(data); }

    void SetHideProgramName(BOOL) override {}
    void SetVirtualMode(BOOL on) override { virtualMode = on; }
    void SetEditable(BOOL on) override { editable = on; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetRowCount(int n) override { rows = n; }
    void SetColumnCount(int n) override
    {
        columns = n;
        // emplace leaves existing entries alone, so a column that already has a width keeps it
        // when the count is set again.
        for (int c = 0; c < n; ++c)
            columnWidths.emplace(c, 64); // the grid's own default
    }
    void SetFixedRowCount(int n) override { fixedRows = n; }
    void SetFixedColumnCount(int n) override { fixedColumns = n; }
    void SetListMode(BOOL on) override { listMode = on; }
    void SetSingleRowSelection(BOOL on) override { singleRow = on; }
    void SetStartPage(int page) override { gridStartPage = page; }
    void SetGridFont(const LOGFONT& f) override { gridFont = f; }
    void SetRowHeight(int row, int height) override { rowHeights[row] = height; }
    void SetColumnWidth(int column, int width) override { columnWidths[column] = width; }
    int GetColumnWidth(int column) const override
    {
        const auto it = columnWidths.find(column);
        // A column the grid does not have is 0 wide.
        return it == columnWidths.end() ? 0 : it->second;
    }
};

struct TableFixture {
    // Declared before the layer and so destroyed after it: the layer goes while its directory
    // still exists.
    QTemporaryDir dir;
    std::string shp;
    CShpFile layer;
    TableFixture(const QString& csv, const QString& csvt)
    {
        shp = MakeShapeFromCsv(dir, "roads", csv, csvt);
        // The set-up refuses a layer without a file name and builds the title from it, so the name
        // is given here beside the path passed to OpenShape.
        layer.FileName = shp;
        layer.LayerAlias = "道路";
        EXPECT_EQ(layer.OpenShape(shp, "rb+"), TRUE);
    }
};

TEST(ShapeAttributeGrid, SetUpForTheLayersTable)
{
    TableFixture f("name,lanes,WKT\nRoute 246,4,\"POINT (1 1)\"\nA,2,\"POINT (2 2)\"\nB,1,\"POINT (3 3)\"\n",
                   "String(30),Integer(3),WKT\n");
    RecordingTable table;
    table.widthText = "1,2"; // forgotten by the emptying of the table
    table.startPage = 3;
    table.font.lfFaceName = "IPAGothic";
    table.font.lfHeight = -15;
    ASSERT_EQ(f.layer.LoadAttributeTable(&table), TRUE);
    EXPECT_EQ(table.clears, 1);
    // Three records and the title row; the columns are the two fields and the row number column.
    EXPECT_EQ(table.rows, 4);
    EXPECT_EQ(table.columns, 3);
    EXPECT_EQ(table.fixedRows, 1);
    EXPECT_EQ(table.fixedColumns, 1);
    EXPECT_TRUE(table.virtualMode);
    EXPECT_FALSE(table.editable);
    EXPECT_TRUE(table.listMode && table.singleRow);
    EXPECT_EQ(table.gridStartPage, 3);
    EXPECT_EQ(table.gridFont.lfFaceName, "IPAGothic");
    EXPECT_EQ(table.gridFont.lfHeight, -15);
    // The title is the path with its last four characters, ".shp", replaced by ".dbf".
    EXPECT_EQ(table.title, f.shp.substr(0, f.shp.size() - 4) + ".dbf");
    EXPECT_EQ(table.title.substr(table.title.size() - 9), "roads.dbf");
    // Measured: the wider of title and record 0, plus the width of "AB".
    EXPECT_EQ(table.widths, (std::vector<int>{50, 110, 70}));
    // With 10 pixels per character and 20 for "AB", "Route 246" gives 90 + 20 = 110, more than its
    // title "name". "FID" gives 30 + 20 = 50 and "lanes" 50 + 20 = 70.
    EXPECT_EQ(table.columnWidths[1], 110);
    EXPECT_EQ(table.rowHeights[0], 25);
    EXPECT_EQ(table.rowHeights[1], 25);

    // Choice 0 above gave the path of the table; 1 takes the layer's alias.
    table.titleChoice = 1;
    ASSERT_EQ(f.layer.LoadAttributeTable(&table), TRUE);
    EXPECT_EQ(table.title, "道路");
}

TEST(ShapeAttributeGrid, StoredWidthsAndEmptyTables)
{
    {
        TableFixture f("name,lanes,WKT\nA,2,\"POINT (2 2)\"\n", "String(30),Integer(3),WKT\n");
        // Widths are kept once ClearTable left them: a table that is empty
        // already keeps its text.
        struct KeepingTable : RecordingTable {
            // Counts the call but keeps widthText, which the base class would empty.
            void ClearTable() override { ++clears; }
        } table;
        // The empty piece is skipped rather than kept for its column: 33 goes to column 0, 44 to
        // column 1, and column 2 is left with the grid's own 64.
        table.widthText = "33,,44";
        ASSERT_EQ(f.layer.LoadAttributeTable(&table), TRUE);
        EXPECT_EQ(table.widths, (std::vector<int>{33, 44, 64})) << "missing pieces keep the grid's width";
        EXPECT_EQ(table.columnWidths[2], 64);
        EXPECT_TRUE(table.rowHeights.empty());
    }
    {
        // No records, so there is no record 0 to measure: "longname" alone gives 80 + 20 = 100,
        // and the title row is the one row.
        TableFixture f("longname,WKT\n", "String(5),WKT\n");
        RecordingTable table;
        ASSERT_EQ(f.layer.LoadAttributeTable(&table), TRUE);
        EXPECT_EQ(table.rows, 1);
        EXPECT_EQ(table.widths, (std::vector<int>{50, 100})) << "header texts only";
    }
}

TEST(ShapeAttributeGrid, RefusedWithoutGridFileOrTable)
{
    // Each case takes away one condition from a fixture that would otherwise load.
    static const struct {
        const char* name;
        std::function<void(CShpFile&, RecordingTable&)> spoil;
    } cases[] = {
        {"no_grid", [](CShpFile&, RecordingTable& t) { t.grid = false; }},
        {"no_file_name", [](CShpFile& l, RecordingTable&) { l.FileName.clear(); }},
        {"table_closed", [](CShpFile& l, RecordingTable&) { l.CloseShape(); }},
    };
    for (const auto& c : cases) {
        TableFixture f("name,WKT\nA,\"POINT (2 2)\"\n", "String(5),WKT\n");
        RecordingTable table;
        c.spoil(f.layer, table);
        EXPECT_EQ(f.layer.LoadAttributeTable(&table), FALSE) << c.name;
        // The refusal has to come before the table is emptied, or a failed call would lose what it
        // showed.
        EXPECT_EQ(table.clears, 0) << c.name;
        EXPECT_EQ(table.rows, 0) << c.name;
    }
    CShpFile layer;
    EXPECT_EQ(layer.LoadAttributeTable(nullptr), FALSE);
}

TEST(ShapeTableSettings, OkAppliesTheDialogAndCancelNothing)
{
    TableFixture f("name,lanes,WKT\nA,2,\"POINT (2 2)\"\n", "String(30),Integer(3),WKT\n");
    RecordingTable table;
    ASSERT_EQ(f.layer.LoadAttributeTable(&table), TRUE);
    // The set-up measured 60 here, 40 for "name" and 20 for "AB"; the dialog has to see the grid's
    // 77 instead.
    table.columnWidths[1] = 77; // the user dragged a column

    TableSettingsDialogData seen;
    table.dialog = [&](TableSettingsDialogData& d) {
        // The copy holds pointers for the widths and the font. The widths are read after the call
        // has returned, so they must point to data that outlives the dialog.
        seen = d;
        return IDCANCEL;
    };
    EXPECT_EQ(f.layer.EditAttributeTableSettings(&table), FALSE);
    EXPECT_EQ(seen.ColumnTitles, (std::vector<std::string>{"FID", "name", "lanes"}));
    EXPECT_EQ(seen.ColumnCount, 3);
    EXPECT_EQ(*seen.ColumnWidths, (std::vector<int>{50, 77, 70})) << "refreshed from the grid";
    // The address is compared, not the value: the dialog edits the table's own font in place.
    EXPECT_EQ(seen.Font, &table.font);
    EXPECT_EQ(seen.RowHeight, 25);
    // After Cancel the widths are not saved as text and the grid is not redrawn.
    EXPECT_EQ(table.widthText, "");
    EXPECT_EQ(table.invalidations, 0);

    table.dialog = [](TableSettingsDialogData& d) {
        (*d.ColumnWidths)[1] = -20;
        (*d.ColumnWidths)[2] = 90;
        d.Font->lfFaceName = "IPAMincho";
        d.RowHeight = 31;
        d.PrintHeader = 1;
        d.PrintFooter = 3;
        d.TitleChoice = 1;
        d.StartPageNo = 5;
        return IDOK;
    };
    EXPECT_EQ(f.layer.EditAttributeTableSettings(&table), TRUE);
    // The text is built from the edited widths {50, -20, 90}.
    EXPECT_EQ(table.widthText, "50,0,90") << "negative widths become 0";
    EXPECT_EQ(table.columnWidths[1], 0);
    EXPECT_EQ(table.gridFont.lfFaceName, "IPAMincho");
    EXPECT_EQ(table.rowHeight, 31);
    EXPECT_EQ(table.rowHeights[0], 31);
    EXPECT_EQ(table.rowHeights[1], 31);
    EXPECT_EQ(table.header, 1);
    EXPECT_EQ(table.footer, 3);
    EXPECT_EQ(table.titleChoice, 1);
    EXPECT_EQ(table.title, "道路");
    EXPECT_EQ(table.startPage, 5);
    EXPECT_EQ(table.gridStartPage, 5);
    // One redraw in total, from OK; the cancelled call before it added none.
    EXPECT_EQ(table.invalidations, 1);

    // The saved text now sets the widths of the next set-up.
    struct KeepingTable : RecordingTable {
        void ClearTable() override { ++clears; }
    } next;
    next.widthText = table.widthText;
    ASSERT_EQ(f.layer.LoadAttributeTable(&next), TRUE);
    EXPECT_EQ(next.widths, (std::vector<int>{50, 0, 90}));
}

} // namespace

// "ソ" and "表" end in the byte "\\" in CP932, "〜" is the wave dash that a
// CP932 reading turns into another character: all three show when a table
// of UTF-8 bytes is read as CP932.
TEST(ShapeAttributeText, TablesWhoseCodePageNamesUtf8ReadAsOgrInfoReadsThem)
{
    QTemporaryDir dir;
    const QString csvPath = dir.filePath("u.csv");
    shapetest::WriteFile(csvPath, QStringLiteral("名前,code,WKT\nソ表〜,1,POINT (10 10)\n東京 ｺｰﾄﾞ①,2,POINT (30 30)\n")
                                      .toUtf8());
    shapetest::WriteFile(dir.filePath("u.csvt"), "String(20),Integer(4),WKT\n");
    const QString shpPath = dir.filePath("u.shp");
    // MakeShapeFromCsv fixes the encoding to CP932, so ogr2ogr is run here directly to get a UTF-8
    // table.
    shapetest::ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", "-oo",
                                   "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO", shpPath, csvPath});
    const std::string shp = shpPath.toStdString();
    // The empty encoding leaves the choice to the .cpg, the same source the layer has to go by.
    const auto features = shapetest::OgrInfoValues(shp, QString());
    ASSERT_EQ(features.size(), 2u);
    ASSERT_EQ(features[0].size(), 2u);
    // Checks the reference before the layer: if ogrinfo misread the text, the comparisons below
    // would prove nothing.
    ASSERT_EQ(features[0][0].second, QStringLiteral("ソ表〜")) << "ogrinfo reads the fixture otherwise";

    CShpText layer;
    ASSERT_EQ(layer.Open(shp), TRUE);
    layer.FieldNo = 0;
    for (int record = 0; record < 2; ++record)
        for (int field = 0; field < 2; ++field) {
            const auto& [name, expected] = features[record][field];
            EXPECT_EQ(QString::fromStdString(Cell(layer, 0, field + 1).text), name);
            EXPECT_EQ(QString::fromStdString(Cell(layer, record + 1, field + 1).text), expected) << name.toStdString();
        }

    // The view covers 0 to 40 both ways, so the points at (10, 10) and (30, 30) both get their
    // label drawn.
    shapetest::TestView view(40, 40, 0, 0, 40, 40);
    std::vector<PlacedLabel> labels;
    layer.LabelLog = &labels;
    layer.Draw(&view);
    // The log is a local vector that is destroyed before the layer, so the pointer is taken back
    // once drawing is done.
    layer.LabelLog = nullptr;
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, features[0][0].second);
    EXPECT_EQ(labels[1].text, features[1][0].second);
}

// Without a .cpg, or with one naming CP932 by any of its names, the table
// is CP932.
TEST(ShapeAttributeText, OtherCodePagesLeaveTheTableCp932)
{
    static const struct {
        const char* name;
        const char* cpg; // nullptr: no .cpg
    } cases[] = {{"no_cpg", nullptr}, {"cp932", "CP932"}, {"sjis", "SJIS\r\n"}, {"932", "932"}, {"latin", "1252"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string shp = MakeShapeFromCsv(dir, "c", "n,WKT\nソ表,POINT (1 1)\n", "String(12),WKT\n");
        // ogr2ogr may have written a .cpg of its own; it goes first so that the case alone decides
        // whether there is one and what it says.
        QFile::remove(dir.filePath("c.cpg"));
        if (c.cpg)
            shapetest::WriteFile(dir.filePath("c.cpg"), c.cpg);
        CShpFile file;
        ASSERT_EQ(file.OpenShape(shp, "rb"), TRUE) << c.name;
        // OgrInfoValues forces CP932 by default, whatever the .cpg says, so even the case "1252"
        // expects the CP932 reading. at() throws on an empty result instead of reading past it.
        EXPECT_EQ(QString::fromStdString(Cell(file, 1, 1).text),
                  shapetest::OgrInfoValues(shp).at(0).at(0).second)
            << c.name;
    }
}
