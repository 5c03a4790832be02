// The work file with the layer classes the program is built with: raster
// and Shape layers on data made by outside tools.
#include "viewer/frame/main_frame.h"

#include "platform/testing/shape_fixtures.h"
#include "viewer/frame/tests/work_file_fixtures.h"

#include "viewer/raster/raster_layers.h"
#include "viewer/raster/tif_image.h"
#include "viewer/shape/registry/shape_layers.h"

#include "viewer/crs/new_map_detection.h"

#include "platform/desktop/file_dialog.h"
#include "platform/testing/test_hooks.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

namespace workfiletest {
namespace {

class BuiltLayersTest : public FrameTest {
protected:
    void SetUp() override
    {
        // The test framework calls the overriding SetUp alone, so the base part has to be called
        // here by hand.
        FrameTest::SetUp();
        RegisterRasterLayers(m_factory);
        RegisterShapeLayers(m_factory);
    }

    // A 4 x 4 grey GeoTIFF over one degree in JGD2011.
    std::string MakeGeoTiff(const QString& name)
    {
        const QString pgm = Path("grey.pgm");
        // A binary PGM: the header gives 4 x 4 pixels with a maximum of 255, and 16 bytes of one
        // grey follow, one for each pixel.
        EXPECT_TRUE(WriteBytes(pgm, QByteArray("P5\n4 4\n255\n") + QByteArray(16, '\x80')));
        const QString tif = Path(name);
        QProcess gdal;
        // -a_ullr takes the upper left corner and then the lower right, so 139 36 140 35 makes
        // each of the 4 pixels a quarter of a degree wide and high.
        gdal.start("gdal_translate", {"-q", "-a_srs", "EPSG:6668", "-a_ullr", "139", "36", "140", "35", pgm, tif});
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The exit code is asked for only once the process has finished; a
        // missing tool makes the wait fail.
        EXPECT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0)
            << "gdal_translate (gdal-bin) is needed: " << gdal.readAllStandardError().toStdString();
        return tif.toStdString();
    }
};

// Saves a map, reads it back, saves it again and compares the two files. A setting that is lost or
// altered in reading makes the second file differ from the first.
TEST_F(BuiltLayersTest, RasterAndShapeLayersReadBackAsTheyWereSaved)
{
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(Legend().SetDefinedLayer(0, 0, 0));
    auto* tif = dynamic_cast<CTIFImage*>(Legend().CreateLayerFromFile(MakeGeoTiff("photo.tif")));
    ASSERT_NE(tif, nullptr);
    tif->TranslateColor = 0x00ff00;
    tif->DrawTranslateColor = 1;
    tif->View = 0;
    QDir().mkpath(Path("tiles"));
    std::unique_ptr<CBaseObj> tiled = m_factory.CreateFileLayer(221, 2);
    ASSERT_NE(tiled, nullptr);
    tiled->SavePath = Path("tiles").toStdString();
    tiled->LayerAlias = "メッシュ画像";
    // The legend takes over the layer here and the pointer is left empty, so the path and alias
    // have to be set before this line.
    Legend().InsertLayerAtTop(std::move(tiled));
    const std::string shp = workspacetest::MakeShape(m_dir, "offices", R"({"type":"Point","coordinates":[139.69,35.69]})");
    ASSERT_NE(Legend().CreateLayerFromFile(shp), nullptr);
    const std::vector<std::string> layers = Aliases();
    View().RebuildViewBuffer(); // as every resize of the window does

    const QString first = Path("first.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(first));
    // With the legend emptied, the aliases compared below can come only from the file.
    Legend().ClearLayers();
    ASSERT_TRUE(m_frame->ReadWorkFile(first));
    EXPECT_EQ(Aliases(), layers);
    const QString second = Path("second.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(second));
    // The frame reports a failed read or write in a message box; the scripted boxes collect those
    // texts, so an empty list means neither save nor the read complained.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();

    // The Update element holds the time of saving to the second, so two saves of the same map may
    // differ there. It is left out of the comparison.
    const QString expected = CanonicalWithoutUpdate(first);
    ASSERT_FALSE(expected.isEmpty()) << "xmllint is needed (libxml2-utils)";
    EXPECT_EQ(CanonicalWithoutUpdate(second).toStdString(), expected.toStdString());
    // New layers go in at the top: the Shape layer is item 0, the tiled one 1, the GeoTIFF 2 and
    // the defined layer, made first, is last.
    const auto* read = dynamic_cast<CTIFImage*>(CLegendView::LayerOf(Legend().topLevelItem(2)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->TranslateColor, 0x00ff00u) << "the program's own files carry the transparent colour";
    EXPECT_EQ(read->DrawTranslateColor, 1);
}

} // namespace
} // namespace workfiletest

namespace workfiletest {
namespace {

// Counts the pixels whose red, green and blue differ from the background. The mask drops the alpha
// byte, so 0xffffffff and 0x00ffffff count as the same white.
int PixelsNotOf(const QImage& image, QRgb background)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) != (background & 0xffffff);
    return count;
}

// Runs the whole path of a new map, from detecting the file to drawing it, once for each direction
// of the y axis.
TEST_F(BuiltLayersTest, AMapWithoutACoordinateSystemDrawsInItsOwnUnits)
{
    const std::string shp = workspacetest::MakeShape(
        m_dir, "plots",
        R"({"type":"Polygon","coordinates":[[[139.1,35.1],[139.9,35.1],[139.9,35.9],[139.1,35.9],[139.1,35.1]]]})");
    // Cutting three letters off "plots.shp" leaves "plots.", to which "prj" is added. Without that
    // file the data names no coordinate system, which the verdict below depends on.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(shp.substr(0, shp.size() - 3) + "prj")));
    static const struct {
        const char* name;
        int upPlus;
    } cases[] = {{"y down, as older work files keep it", 0}, {"y up", 1}};
    for (const auto& c : cases) {
        NewMapFileFacts facts;
        CandidateBox box;
        DetectBaseFile(shp, &facts, &box);
        ASSERT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::AskNoProjection) << c.name;
        // Set after the detection, which fills in the facts and would otherwise overwrite the
        // case's own direction.
        facts.UpPlus = c.upPlus;
        platform::testing::ScriptedMessageBoxes boxes;
        m_frame->ApplyNewMap(facts);
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
        // One layer in the second round too: applying a new map replaces the layers of the map
        // before it.
        ASSERT_EQ(Legend().topLevelItemCount(), 1) << c.name;
        View().RedrawNow();
        EXPECT_GT(View().Scale, 0) << c.name;
        EXPECT_GT(View().DrawnCount, 0) << c.name << ": the layer drew at scale " << View().Scale;
        const int outline = PixelsNotOf(View().BackBuffer(), ColorFromRef(View().BKGroundColor).rgb());
        // The square fills the width, as a new map fits its data: its left
        // edge runs down the whole pane.
        EXPECT_GE(outline, View().height() - 1) << c.name << ": the square's outline is on the map";
        // The map is placed on the data.
        int px = 0;
        int py = 0;
        View().WorldToDevice(139.5, 35.5, &px, &py);
        EXPECT_TRUE(View().rect().contains(px, py)) << c.name << ": the data's middle is in view";
        // Close in on the square's left edge: it still draws.
        View().SetWorldCenter(139.1, 35.5);
        View().ZoomAtCenter(100);
        View().RedrawNow();
        EXPECT_LT(View().Scale, 0.01) << c.name;
        // The view is centred on 35.5, the middle of an edge that runs from 35.1 to 35.9, so the
        // edge leaves the centre both up and down. Half the pane's height is asked for as a lower
        // bound.
        EXPECT_GT(PixelsNotOf(View().BackBuffer(), ColorFromRef(View().BKGroundColor).rgb()), View().height() / 2)
            << c.name << ": the edge is drawn at scale " << View().Scale;
    }
}

} // namespace
} // namespace workfiletest

namespace workfiletest {
namespace {

// Answers every file picker with one path.
class PickerAnswer {
public:
    explicit PickerAnswer(const std::string& path)
    {
        const QString answer = QString::fromStdString(path);
        // The hook outlives the constructor's argument, so it captures its own copy of the path.
        m_previous = platform::SetFileDialogHook([answer](const platform::FileDialogRequest&) { return answer; });
    }
    // Puts back the hook found at construction. Objects of this class must therefore end in the
    // reverse order of their making, as nested scopes do.
    ~PickerAnswer() { platform::SetFileDialogHook(m_previous); }

private:
    platform::FileDialogHook m_previous;
};

// Scales in such a map are below 1, so a layer with the usual lower limit of 1 would not be drawn.
// The test adds a line layer and an image by the menu command and checks both the limit they are
// given and the pixels they add.
TEST_F(BuiltLayersTest, LayersAddedToAMapWithoutACoordinateSystemDrawInItsUnitsToo)
{
    const std::string base = workspacetest::MakeShape(
        m_dir, "plots",
        R"({"type":"Polygon","coordinates":[[[139.1,35.1],[139.9,35.1],[139.9,35.9],[139.1,35.9],[139.1,35.1]]]})");
    const std::string inner = workspacetest::MakeShape(
        m_dir, "inner",
        R"({"type":"LineString","coordinates":[[139.3,35.3],[139.7,35.7],[139.3,35.7]]})");
    // A grey image over the middle of the plots, georeferenced without a system.
    const QString pgm = Path("grey.pgm");
    ASSERT_TRUE(WriteBytes(pgm, QByteArray("P5\n4 4\n255\n") + QByteArray(16, '\x80')));
    const QString photo = Path("photo.tif");
    QProcess gdal;
    // No -a_srs is given, so the image has a place but no system: 0.2 units over 4 pixels, 0.05
    // units each.
    gdal.start("gdal_translate", {"-q", "-a_ullr", "139.4", "35.6", "139.6", "35.4", pgm, photo});
    ASSERT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0)
        << "gdal_translate (gdal-bin) is needed: " << gdal.readAllStandardError().toStdString();
    for (const std::string& path : {base, inner})
        ASSERT_TRUE(QFile::remove(QString::fromStdString(path.substr(0, path.size() - 3) + "prj")));

    NewMapFileFacts facts;
    CandidateBox box;
    DetectBaseFile(base, &facts, &box);
    ASSERT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::AskNoProjection);
    platform::testing::ScriptedMessageBoxes boxes;
    m_frame->ApplyNewMap(facts);
    View().RedrawNow();
    ASSERT_LT(View().Scale, 1) << "a scale in the data's units";
    const QRgb background = ColorFromRef(View().BKGroundColor).rgb();
    int drawn = PixelsNotOf(View().BackBuffer(), background);
    ASSERT_GT(drawn, 0) << "the base layer draws";

    static const struct {
        const char* name;
        std::string path;
        double minScale;
    } cases[] = {
        {"a line Shape file", inner, 0.0},
        {"an image", photo.toStdString(), 0.01},
    };
    for (const auto& c : cases) {
        {
            PickerAnswer picker(c.path);
            ASSERT_TRUE(Legend().OnCmdMsg(62017)) << c.name;
        }
        // The case's index plus 2: the base layer and the first added one make 2, the second added
        // one makes 3.
        ASSERT_EQ(Legend().topLevelItemCount(), &c - cases + 2) << c.name;
        CBaseObj* added = CLegendView::LayerOf(Legend().topLevelItem(0));
        EXPECT_DOUBLE_EQ(added->MinScale, c.minScale) << c.name;
        View().RedrawNow();
        const int now = PixelsNotOf(View().BackBuffer(), background);
        EXPECT_GT(now, drawn) << c.name << " draws at scale " << View().Scale;
        // The next layer must add pixels to this count, not just to that of the bare base layer.
        drawn = now;
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();

    // A map with a system keeps the layers' usual lower limit.
    Legend().ClearLayers();
    View().ProjModel = 2;
    PickerAnswer picker(inner);
    ASSERT_TRUE(Legend().OnCmdMsg(62017));
    ASSERT_EQ(Legend().topLevelItemCount(), 1);
    // The same file was given a limit of 0 above, so the limit follows from the map's coordinate
    // model and not from the file.
    EXPECT_DOUBLE_EQ(CLegendView::LayerOf(Legend().topLevelItem(0))->MinScale, 1.0);
}

// The bounding box of the pixels of one colour.
QRect BoxOf(const QImage& image, QRgb colour)
{
    // A default QRect is null, and uniting it with a pixel gives that pixel's box, so no
    // first-pixel case is needed. Pixels at x 2 and 5 of one row give a box 4 wide; no match
    // leaves it empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The bounding box of the pixels that differ from the background.
QRect DrawnBox(const QImage& image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != (background & 0xffffff))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The mean row of the drawn pixels: where most of a shape's weight lies.
double MeanDrawnRow(const QImage& image, QRgb background)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != (background & 0xffffff)) {
                sum += y;
                ++count;
            }
    // Pixels in rows 2, 2 and 8 give 12 / 3 = 4. An image with nothing drawn gives -1, which
    // cannot be mistaken for a row.
    return count ? sum / count : -1;
}

// gdal_rasterize of a vector file over a world rectangle at the pane's size,
// read back as an image whose burned pixels are white on black.
QImage Rasterized(const QTemporaryDir& dir, const std::string& vector, double left, double top, double right,
                  double bottom, QSize size)
{
    const QString tif = dir.filePath("rasterized.tif");
    const QString png = dir.filePath("rasterized.png");
    // The names are the same for every call. gdal_rasterize burns into a file that already exists,
    // so the shapes of an earlier call would stay in the picture.
    QFile::remove(tif);
    QFile::remove(png);
    QProcess gdal;
    // -te wants the smallest x and y first and then the largest, hence left, bottom, right, top.
    // -init 0 gives the black ground that the callers compare with.
    gdal.start("gdal_rasterize",
               {"-q", "-burn", "255", "-ot", "Byte", "-init", "0", "-te", QString::number(left, 'f', 9),
                QString::number(bottom, 'f', 9), QString::number(right, 'f', 9), QString::number(top, 'f', 9),
                "-ts", QString::number(size.width()), QString::number(size.height()), QString::fromStdString(vector),
                tif});
    EXPECT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0)
        << "gdal_rasterize (gdal-bin) is needed: " << gdal.readAllStandardError().toStdString();
    gdal.start("gdal_translate", {"-q", "-of", "PNG", tif, png});
    EXPECT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0) << gdal.readAllStandardError().toStdString();
    // If a tool failed there is no PNG and the image is null; its boxes are then empty, which the
    // caller's assertions catch.
    return QImage(png);
}

// Compares the view with an independent drawing of the same file over the same world rectangle, so
// a map drawn upside down or shifted shows up as a difference in rows or edges.
TEST_F(BuiltLayersTest, AMapWithoutACoordinateSystemIsNorthUpAsARasterOfItsFileAndImagesAgree)
{
    // A triangle pointing north, whose weight lies in its southern half.
    const std::string base = workspacetest::MakeShape(
        m_dir, "triangle", R"({"type":"LineString","coordinates":[[139.1,35.1],[139.9,35.1],[139.5,35.9],[139.1,35.1]]})");
    // The ground of the image below, as an outline for the rasterizer.
    const std::string ground = workspacetest::MakeShape(
        m_dir, "ground", R"({"type":"Polygon","coordinates":[[[139.2,35.6],[139.4,35.6],[139.4,35.8],[139.2,35.8],[139.2,35.6]]]})");
    const QString ppm = Path("red.ppm");
    QByteArray red;
    for (int i = 0; i < 16; ++i)
        red += QByteArray("\xff\x00\x00", 3);
    ASSERT_TRUE(WriteBytes(ppm, QByteArray("P6\n4 4\n255\n") + red));
    const QString photo = Path("photo.tif");
    QProcess gdal;
    gdal.start("gdal_translate", {"-q", "-a_ullr", "139.2", "35.8", "139.4", "35.6", ppm, photo});
    ASSERT_TRUE(gdal.waitForFinished(30000) && gdal.exitCode() == 0)
        << "gdal_translate (gdal-bin) is needed: " << gdal.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(base.substr(0, base.size() - 3) + "prj")));

    NewMapFileFacts facts;
    CandidateBox box;
    DetectBaseFile(base, &facts, &box);
    ASSERT_EQ(CheckNewMap(facts).verdict, NewMapVerdict::AskNoProjection);
    ASSERT_EQ(facts.UpPlus, 1) << "the new-map question keeps the data north up";
    platform::testing::ScriptedMessageBoxes boxes;
    m_frame->ApplyNewMap(facts);
    // Only the data on the pane: the decorations would weigh on its rows.
    View().ShowCompass = false;
    View().ShowScaleBar = false;
    View().RedrawNow();
    const QRgb background = ColorFromRef(View().BKGroundColor).rgb();
    double left = 0, top = 0, right = 0, bottom = 0;
    View().GetWorldRect(&left, &top, &right, &bottom);
    ASSERT_GT(top, bottom) << "north at the top of the pane";
    const QImage drawn = View().BackBuffer();
    const QImage expected = Rasterized(m_dir, base, left, top, right, bottom, drawn.size());
    ASSERT_FALSE(expected.isNull());
    const double drawnRow = MeanDrawnRow(drawn, background);
    const double expectedRow = MeanDrawnRow(expected, qRgb(0, 0, 0));
    // On a pane of 100 x 100 filled by the triangle, the base puts 100 pixels in row 99 and the
    // sides 200 around row 49.5, a mean of 66. Upside down it would be 33, far outside the
    // tolerance of 3.
    EXPECT_NEAR(drawnRow, expectedRow, 3) << "the triangle's weight lies as the rasterizer puts it";
    // The triangle narrows to the north: its sides stand closer at the top.
    const QRect top10 = DrawnBox(drawn.copy(0, 0, drawn.width(), 10), background);
    const QRect bottom10 = DrawnBox(drawn.copy(0, drawn.height() - 10, drawn.width(), 10), background);
    EXPECT_LT(top10.width(), bottom10.width()) << "the apex is at the top";

    // An image added later lies on its ground as the rasterizer puts it.
    {
        PickerAnswer picker(photo.toStdString());
        ASSERT_TRUE(Legend().OnCmdMsg(62017));
    }
    View().RedrawNow();
    // Read again after the redraw, so that the rasterizer covers the ground now on the pane even
    // if adding the layer moved the view.
    View().GetWorldRect(&left, &top, &right, &bottom);
    const QRect image = BoxOf(View().BackBuffer(), qRgb(255, 0, 0));
    // The ground polygon has the corners given to the image by -a_ullr, so its filled box is where
    // the image should lie, to within 2 pixels.
    const QRect footprint = BoxOf(Rasterized(m_dir, ground, left, top, right, bottom, drawn.size()), qRgb(255, 255, 255));
    ASSERT_FALSE(image.isEmpty()) << "the image draws";
    ASSERT_FALSE(footprint.isEmpty());
    EXPECT_NEAR(image.top(), footprint.top(), 2);
    EXPECT_NEAR(image.bottom(), footprint.bottom(), 2);
    EXPECT_NEAR(image.left(), footprint.left(), 2);
    EXPECT_NEAR(image.right(), footprint.right(), 2);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
}

} // namespace
} // namespace workfiletest

namespace workfiletest {
namespace {

// What was true when a modal dialog had opened: checked from its own event loop.
struct DialogMoment {
    QString title;
    // True if the view was in the middle of a paint when the dialog was first seen.
    bool viewPainting = false;
};

// The classes are asked for before the layer joins the map: a cancelled
// dialog leaves no layer behind, a confirmed one is not asked again.
TEST_F(BuiltLayersTest, ANewClassifiedLayerJoinsTheMapOnlyWithItsClassesConfirmed)
{
    const std::string shp = workspacetest::MakeShape(
        m_dir, "classes",
        R"({"type":"Polygon","coordinates":[[[139.1,35.1],[139.9,35.1],[139.9,35.9],[139.1,35.9],[139.1,35.1]]]})");
    ASSERT_TRUE(Legend().SetDefinedLayer(0, 139.5, 35.5));
    View().RedrawNow();
    QApplication::processEvents();

    // Confirmed without a field, the layer says it draws in its fixed style.
    platform::testing::ScriptedMessageBoxes boxes;
    // The cancelled round comes first. Had it left its layer behind, the list checked after the
    // loop would hold "classes" twice.
    for (const bool confirm : {false, true}) {
        std::optional<DialogMoment> moment;
        QTimer watch;
        // The command does not return while the modal dialog is open, so the dialog is answered
        // from this timer, which its event loop keeps running. Once a moment is recorded, later
        // ticks do nothing.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || moment)
                return;
            moment = DialogMoment {dialog->windowTitle(), View().IsPainting()};
            QPushButton* ok = nullptr;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                ok = button->text() == "OK" ? button : ok;
            // Without an OK button the dialog is closed even when it should be confirmed, so the
            // test fails on the layer list instead of hanging.
            if (confirm && ok)
                ok->click();
            else
                dialog->close();
        });
        watch.start(20);
        {
            PickerAnswer picker(shp);
            ASSERT_TRUE(Legend().OnCmdMsg(62085));
        }
        // Waits with the event loop running, so a dialog that opens only after the command has
        // returned is still seen and its moment checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return moment.has_value(); }, 5000)) << "the classification dialog opened";
        watch.stop();
        EXPECT_EQ(moment->title, "ポリゴン分類/段階描画設定");
        EXPECT_FALSE(moment->viewPainting) << "the dialog opened inside the map's paint";
    }
    EXPECT_EQ(Aliases(), (std::vector<std::string> {"classes", "日本索引図"})) << "only the confirmed one";

    // Asked once: later paints draw without a dialog.
    View().RedrawAll = 1;
    View().Invalidate();
    // The wait runs the event loop, giving the requested repaint time to happen before the check
    // for a dialog.
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace workfiletest
