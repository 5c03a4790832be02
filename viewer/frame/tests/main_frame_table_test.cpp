// The attribute table beside the legend and the map view of a real frame,
// with Shape layers of files made by ogr2ogr.
#include "viewer/frame/main_frame.h"

#include "viewer/frame/tests/work_file_fixtures.h"

#include "viewer/shape/registry/shape_layers.h"

#include "platform/desktop/grid_ctrl.h"
#include "platform/testing/test_hooks.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>

namespace workfiletest {
namespace {

// Two squares side by side with a name and a number each.
std::string MakeSquares(const QTemporaryDir& dir, const QString& name, const QString& first, const QString& second)
{
    // The shapefile is written into dir, so the returned path holds only as long as the caller
    // keeps that directory.
    const QString json = dir.filePath(name + ".geojson");
    QFile file(json);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The squares span longitudes 139.0 to 139.4 and 139.6 to 140.0, both at latitudes 35.0 to
    // 35.4, which leaves a gap of 0.2 degrees. The map test below relies on these coordinates.
    // Passing both names to one arg call fills %1 and %2 in a single pass, so a percent sign in
    // the first name is not taken for a marker.
    file.write(QStringLiteral(
                   "{\"type\":\"FeatureCollection\",\"features\":["
                   "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"%1\",\"POP\":10},\"geometry\":{\"type\":\"Polygon\","
                   "\"coordinates\":[[[139.0,35.0],[139.4,35.0],[139.4,35.4],[139.0,35.4],[139.0,35.0]]]}},"
                   "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"%2\",\"POP\":20},\"geometry\":{\"type\":\"Polygon\","
                   "\"coordinates\":[[[139.6,35.0],[140.0,35.0],[140.0,35.4],[139.6,35.4],[139.6,35.0]]]}}]}")
                   .arg(first, second)
                   .toUtf8());
    // ogr2ogr is another process, so the buffered text has to reach the disk before it starts.
    file.close();
    const QString shp = dir.filePath(name + ".shp");
    QProcess ogr;
    // The attributes are stored in CP932, so the Japanese names have to be converted before they
    // can match the UTF-8 texts of the tests.
    ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", shp, json});
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed
    // conversion is therefore reported here and the path is still returned.
    EXPECT_TRUE(ogr.waitForFinished(30000) && ogr.exitCode() == 0)
        << "ogr2ogr (gdal-bin) must be installed: " << ogr.readAllStandardError().toStdString();
    return shp.toStdString();
}

// Fixture for tests that load Shape files into the legend and read the attribute grid as text.
// Grid rows and columns count from 0 with the headings there, so the first record is row 1 and the
// first field is column 1.
class TableTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Done after the base set-up and before a test loads its first .shp file.
        RegisterShapeLayers(m_factory);
    }
    CGridCtrl& Grid() { return *m_frame->Table()->GetGridCtrl(); }
    // The model numbers its sections from 0 without the heading column, so Heading(1) reads
    // section 0.
    QString Heading(int column) { return Grid().model()->headerData(column - 1, Qt::Horizontal).toString(); }
    QString Cell(int row, int column) { return QString::fromStdString(Grid().GetItemText(row, column)); }
    // A click on the legend's item of the layer, away from its check box.
    void ClickLegendItem(CBaseObj* layer)
    {
        // Walks the top level of the legend tree only. A layer that is not found there adds a
        // failure, but the calling test goes on.
        for (int i = 0; i < Legend().topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = Legend().topLevelItem(i);
            if (CLegendView::LayerOf(item) != layer)
                continue;
            // visualItemRect gives viewport coordinates, which is why the click goes to the
            // viewport and not to the tree widget. Four pixels inside the right edge is far from
            // the check box.
            const QRect rect = Legend().visualItemRect(item);
            QTest::mouseClick(Legend().viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 4, rect.center().y()));
            return;
        }
        ADD_FAILURE() << "the layer is not in the legend";
    }
};

// Clicks through the states of the table in order: off, on with two layers in turn, on with a
// layer that has no records, and off again. The steps build on each other, so their order matters.
TEST_F(TableTest, WithTheTableOnALegendClickShowsThatLayersRows)
{
    CBaseObj* towns = Legend().CreateLayerFromFile(MakeSquares(m_dir, "towns", "東町", "西町"));
    CBaseObj* parks = Legend().CreateLayerFromFile(MakeSquares(m_dir, "parks", "北公園", "南公園"));
    ASSERT_NE(towns, nullptr);
    ASSERT_NE(parks, nullptr);
    // The focus change is processed before the click, so that the click alone accounts for what
    // follows.
    m_frame->Legend()->setFocus();
    QApplication::processEvents();
    ClickLegendItem(towns);
    EXPECT_EQ(m_frame->Table()->LinkedLayer, nullptr) << "the table is off: nothing is shown";

    // The command is a toggle: here it switches the table on, and its second use further down
    // switches it off.
    m_frame->Commands().Execute(62029);
    ASSERT_TRUE(Legend().AttributeTableOn());
    // Returning to the first layer shows that a click replaces the rows of another layer instead
    // of working just once for a layer.
    static const struct {
        const char* name;
        CBaseObj* layer;
        const char* first;
        const char* second;
    } clicks[] = {
        {"towns", towns, "東町", "西町"},
        {"parks", parks, "北公園", "南公園"},
        {"towns again", towns, "東町", "西町"},
    };
    for (const auto& c : clicks) {
        ClickLegendItem(c.layer);
        EXPECT_EQ(m_frame->Table()->LinkedLayer, c.layer) << c.name;
        EXPECT_EQ(m_frame->Table()->RememberedFileName, c.layer->FileName) << c.name;
        // One heading row and two features make three rows.
        EXPECT_EQ(Grid().GetRowCount(), 3) << c.name;
        EXPECT_EQ(Heading(1), "NAME") << c.name;
        EXPECT_EQ(Cell(1, 1), QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(Cell(2, 1), QString::fromUtf8(c.second)) << c.name;
        EXPECT_EQ(Legend().GetCurrentLayer(), c.layer) << c.name;
    }
    // A layer without a table empties it.
    std::unique_ptr<CBaseObj> image = m_factory.CreateFileLayer(211, 0);
    ASSERT_NE(image, nullptr);
    // Taken before the move, which leaves the unique_ptr empty.
    CBaseObj* picture = image.get();
    Legend().InsertLayerAtTop(std::move(image));
    ClickLegendItem(picture);
    EXPECT_EQ(Grid().GetRowCount(), 0) << "an image has no table";
    EXPECT_EQ(m_frame->Table()->LinkedLayer, nullptr);

    // The rows are brought back first. Otherwise the count of 0 after switching off could be left
    // over from the image layer.
    ClickLegendItem(towns);
    ASSERT_EQ(Grid().GetRowCount(), 3);
    m_frame->Commands().Execute(62029);
    EXPECT_EQ(Grid().GetRowCount(), 0) << "switched off, the table is empty";
    EXPECT_EQ(m_frame->Table()->LinkedLayer, nullptr);
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

// A work file's table widths of 2^31 pixels kept the grid painting its
// header lines for minutes.
TEST_F(TableTest, HostileStoredColumnWidthsShowWithinSeconds)
{
    CBaseObj* towns = Legend().CreateLayerFromFile(MakeSquares(m_dir, "towns", "東町", "西町"));
    ASSERT_NE(towns, nullptr);
    // One Printer element serves both the map and the table part of the work file.
    const char* printer = "<Printer><DeviceName>p</DeviceName><PaperSize>9</PaperSize><PaperOrient>1</PaperOrient>"
                          "<PaperSource>7</PaperSource><MarginLeft>1</MarginLeft><MarginTop>1</MarginTop>"
                          "<MarginRight>1</MarginRight><MarginBottom>1</MarginBottom></Printer>";
    // 2147483647 is the largest 32-bit int, so adding up the widths of even two columns goes
    // beyond that type.
    const std::string xml = std::string("<ChartwiseWorkFile><Map>") + printer
        + "</Map><Table><FileName>x</FileName><lfFaceName>IPAGothic</lfFaceName><lfHeight>-12</lfHeight>"
          "<RowHeight>2147483647</RowHeight><ColumnWidth>2147483647,2147483647,2147483647</ColumnWidth>"
          "<PrintHeader>1</PrintHeader><PrintFooter>1</PrintFooter><PrintCap>0</PrintCap><TitalSel>0</TitalSel>"
          "<StartPageNo>1</StartPageNo>"
        + printer + "</Table></ChartwiseWorkFile>";
    CXml document;
    ASSERT_TRUE(document.LoadText(xml));
    // The stored sizes are read while the table is still off, so they are in place when it is
    // first shown with rows.
    m_frame->Table()->ReadTableXml(document.SelectSingleNode("//Table"));

    m_frame->Legend()->setFocus();
    QApplication::processEvents();
    // Started after the focus change is settled, so the time covers switching on, loading the rows
    // and painting.
    QElapsedTimer timer;
    timer.start();
    m_frame->Commands().Execute(62029);
    ClickLegendItem(towns);
    ASSERT_EQ(Grid().GetRowCount(), 3);
    // grab paints the widget before it returns, which puts the painting inside the measured time.
    const QImage shot = m_frame->Table()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_LT(timer.elapsed(), 10000) << "showing the table took " << timer.elapsed() << " ms";
    // The heading column 0 is checked as well, and row 1 stands for the stored row height.
    for (int c = 0; c < Grid().GetColumnCount(); ++c)
        EXPECT_LE(Grid().GetColumnWidth(c), 4000) << c;
    EXPECT_LE(Grid().GetRowHeight(1), 1000);
}

TEST_F(TableTest, ObjectSelectionFillsTheTableWithItsHeadings)
{
    CBaseObj* towns = Legend().CreateLayerFromFile(MakeSquares(m_dir, "towns", "東町", "西町"));
    ASSERT_NE(towns, nullptr);
    CMapView& view = View();
    view.RebuildViewBuffer();
    // The view is 1.2 degrees wide, from 138.9 to 140.1, which holds both squares with 0.1 degrees
    // to spare on either side.
    view.PixelsPerUnitX = view.PixelsPerUnitY = view.width() / 1.2;
    view.SetDeviceRectKeepScale(0, 0, view.width(), view.height(), 138.9, 35.8, 140.1, 34.6);
    // The middle of the data: halfway between 139.0 and 140.0, and between 35.0 and 35.4.
    view.SetWorldCenter(139.5, 35.2);
    view.RedrawNow();
    view.OnCmdMsg(62032); // オブジェクト/属性選択
    int px = 0;
    int py = 0;
    // The centre of the second square, so the pick cannot touch the first one.
    view.WorldToDevice(139.8, 35.2, &px, &py);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(px, py));
    ASSERT_EQ(m_frame->Table()->LinkedLayer, towns) << "picked " << view.SelectedObject;
    // Selecting the feature's row repaints the grid while the table keeps
    // its own clicks quiet; that paint must still get every text.
    m_frame->Table()->NotifyOn = false;
    EXPECT_EQ(Heading(1), "NAME");
    EXPECT_EQ(Cell(2, 1), QString::fromUtf8("西町"));
    m_frame->Table()->NotifyOn = true;
    EXPECT_EQ(Grid().GetSelectedRange().minRow, 2) << "the second feature's row";
}

} // namespace
} // namespace workfiletest
