// The ECW and MrSID / JPEG 2000 layers and their mesh variants, against
// JPEG 2000 fixtures made by gdal_translate and judged by gdal_translate,
// gdalinfo, compare and xmllint. ECW and MrSID files are stood in for by
// GeoTIFFs read through a test-registered driver.

#include "viewer/raster/tests/raster_test_tools.h"

#include "platform/formats/raster_region_reader.h"
#include "platform/testing/test_hooks.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/raster/ecw_view_m2.h"
#include "viewer/raster/raster_layers.h"
#include "viewer/raster/region_raster_view.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStatusBar>

#include <cmath>

using rastertest::ToolOutput;

namespace {

// A canvas that remembers every region it was asked to draw, then draws it.
class RegionCanvas : public rastertest::RecordingCanvas {
public:
    // The first four numbers are the target rectangle, the src fields are columns and rows of the
    // image, and width and height are the size the reader is asked to deliver.
    struct Region {
        double left, top, right, bottom;
        int srcLeft, srcTop, srcRight, srcBottom, width, height;
    };
    std::vector<Region> Regions;
    // Stays at -1 until the first call, which tells a region that was never requested from a draw
    // that returned 0.
    int Drew = -1;

    // The request is recorded before it is passed on, so it can be examined even when the real
    // drawing fails.
    int DrawEcwRegion(platform::RasterRegionReader& reader, double left, double top, double right, double bottom,
                      int srcLeft, int srcTop, int srcRight, int srcBottom, int outputWidth,
                      int outputHeight) override
    {
        Regions.push_back({left, top, right, bottom, srcLeft, srcTop, srcRight, srcBottom, outputWidth, outputHeight});
        Drew = CImageCtrl::DrawEcwRegion(reader, left, top, right, bottom, srcLeft, srcTop, srcRight, srcBottom,
                                         outputWidth, outputHeight);
        return Drew;
    }
    // The deep copy keeps the picture as it is now, whatever is painted into the back buffer
    // afterwards.
    QImage Buffer() const { return BackBuffer().copy(); }
};

class RegionRasterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override
    {
        platform::RegisterRasterRegionDriver("ecw", {});
        platform::RegisterRasterRegionDriver("sid", {});
    }
    std::string Path(const QString& name) const { return dir_.filePath(name).toStdString(); }

    // A GeoTIFF of size x size in EPSG:4326 over the given corners, from an
    // ImageMagick picture.
    std::string GeoTiff(const QString& name, const QStringList& picture, double ulx, double uly, double lrx,
                        double lry)
    {
        // Made in two steps: the picture has no position, and gdal_translate then adds the
        // coordinate system and corners while copying it. The intermediate file has its own name
        // so that input and output differ.
        const QString plain = dir_.filePath(name + ".plain.tif");
        ToolOutput("convert", picture + QStringList {"-depth", "8", plain});
        const QString out = dir_.filePath(name);
        // Fixed notation with eight decimals is used because QString::number on its own keeps only
        // six significant digits, which would shift corners such as 139.62512.
        ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:4326", "-a_ullr", QString::number(ulx, 'f', 8),
                                   QString::number(uly, 'f', 8), QString::number(lrx, 'f', 8),
                                   QString::number(lry, 'f', 8), plain, out});
        return out.toStdString();
    }
    std::string Jp2(const QString& name, const std::string& tiff)
    {
        // The corners travel with the pixels, so the JPEG 2000 file covers the same extent as the
        // GeoTIFF it is made from.
        const QString out = dir_.filePath(name);
        ToolOutput("gdal_translate", {"-q", "-of", "JP2OpenJPEG", QString::fromStdString(tiff), out});
        return out.toStdString();
    }
    // ECW and MrSID files read by GDAL, as a licensed decoder would.
    static void RegisterStandIns()
    {
        // GDAL recognises a GeoTIFF by its content, so a copy renamed to .ecw or .sid still opens.
        // Tests using such copies must call this before their first Open.
        for (const char* extension : {"ecw", "sid"})
            platform::RegisterRasterRegionDriver(extension, [](const std::string& path, std::string* error) {
                return platform::OpenGdalRegionReader(path, error);
            });
    }

    QTemporaryDir dir_;
};

// Returns the normalised difference of two image files, 0 for equal ones. If compare gives no
// bracketed value, for example because it did not start, the result is 1.0, so a check for a small
// difference fails instead of passing by accident.
double Rmse(const QString& a, const QString& b)
{
    QProcess process;
    // The metric arrives on standard error, and "null:" throws the difference picture away. The
    // exit code is not examined, since compare also returns 1 for images that merely differ.
    process.start("compare", {"-metric", "RMSE", a, b, "null:"});
    process.waitForFinished(60000);
    // "12.3 (0.000188)": the normalised value in brackets.
    const QString text = QString::fromLocal8Bit(process.readAllStandardError());
    const int open = text.indexOf('(');
    return open < 0 ? 1.0 : text.mid(open + 1, text.indexOf(')') - open - 1).toDouble();
}

} // namespace

TEST_F(RegionRasterTest, Jpeg2000ViewEqualsTheSameWindowCutByGdal)
{
    // 4000 pixels over one degree make a pixel 0.00025 degrees wide. The view below starts 0.25
    // degrees inside the left and top edges, and 0.25 / 0.00025 gives column and row 1000.
    const std::string tiff = GeoTiff("big.tif", {"-size", "4000x4000", "gradient:red-blue", "-type", "TrueColor"},
                                     139.0, 36.0, 140.0, 35.0);
    const std::string jp2 = Jp2("big.jp2", tiff);
    CMrSidView layer;
    ASSERT_TRUE(layer.Open(jp2));
    EXPECT_EQ(layer.PixelWidth, 4000);
    // A JPEG 2000 file opened through this layer is also expected to report the type "sid".
    EXPECT_EQ(layer.FileType, "sid");

    // Extent as gdalinfo gives its corners.
    const QJsonObject info =
        QJsonDocument::fromJson(ToolOutput("gdalinfo", {"-json", QString::fromStdString(jp2)})).object();
    const QJsonObject corners = info["cornerCoordinates"].toObject();
    EXPECT_NEAR(layer.MeshLeft, corners["upperLeft"].toArray()[0].toDouble(), 1e-9);
    EXPECT_NEAR(layer.MeshTop, corners["upperLeft"].toArray()[1].toDouble(), 1e-9);
    EXPECT_NEAR(layer.MeshRight, corners["lowerRight"].toArray()[0].toDouble(), 1e-9);
    EXPECT_NEAR(layer.MeshBottom, corners["lowerRight"].toArray()[1].toDouble(), 1e-9);

    // Columns and rows 1000..2999 on 500 device pixels: reduction 4.
    RegionCanvas canvas;
    canvas.Prepare(500, 500, 139.25, 35.75, 139.75, 35.25);
    EXPECT_EQ(layer.Draw(&canvas), 1);
    ASSERT_EQ(canvas.Regions.size(), 1u);
    EXPECT_EQ(canvas.Regions[0].srcLeft, 1000);
    // The 2000 source columns divided by the reduction of 4 give the 500 requested here, so the
    // reader delivers one pixel per device pixel.
    EXPECT_EQ(canvas.Regions[0].width, 500);
    EXPECT_EQ(canvas.Drew, 1);
    const QString drawn = dir_.filePath("drawn.png");
    ASSERT_TRUE(canvas.Buffer().save(drawn));
    const QString cut = dir_.filePath("cut.png");
    // -srcwin takes an offset and a size, not two corners: 2000 x 2000 pixels from column and row
    // 1000, scaled to the canvas size.
    ToolOutput("gdal_translate", {"-q", "-of", "PNG", "-srcwin", "1000", "1000", "2000", "2000", "-outsize", "500", "500",
                               QString::fromStdString(jp2), cut});
    // The limit is one percent of the full range, which leaves room for small differences in
    // resampling but not for a shifted or wrongly scaled window.
    EXPECT_LT(Rmse(drawn, cut), 0.01);
}

TEST_F(RegionRasterTest, ReductionIsThePowerOfTwoBelowTheRatio)
{
    // The step to the next power comes slightly before the exact ratio: 1900 on 1000 is still 1,
    // but 1901 gives 2, and likewise 3900 gives 2 and 3901 gives 4. A device size of 0 gives 0
    // rather than a division by zero.
    static const struct {
        int device, window, d;
    } cases[] = {
        {400, 400, 1}, {1000, 4000, 4}, {1000, 1800, 1}, {1000, 1900, 1}, {1000, 1901, 2}, {1000, 3900, 2},
        {1000, 3901, 4},
        {1000, 8000, 8}, {0, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // Both axes get the same sizes, so the table tests one ratio at a time. The call after the
        // loop has ratios of 8 and 1.5, and the 1.5 decides, giving 1.
        EXPECT_EQ(CMrSidView::Reduction(c.device, c.device, c.window, c.window), c.d);
    }
    // The smaller of the two ratios counts.
    EXPECT_EQ(CMrSidView::Reduction(100, 100, 800, 150), 1);
}

TEST_F(RegionRasterTest, GreyJpeg2000DrawsGreyAndDamagedFilesLeaveTheLayer)
{
    // 64 pixels over 64 units, drawn on a 64 x 64 canvas, is one image pixel per device pixel, so
    // no scaling affects the colour read back.
    const std::string tiff = GeoTiff("grey.tif", {"-size", "64x64", "xc:gray50", "-type", "Grayscale"}, 0, 64, 64, 0);
    const std::string jp2 = Jp2("grey.jp2", tiff);
    CMrSidView layer;
    ASSERT_TRUE(layer.Open(jp2));
    RegionCanvas canvas;
    canvas.Prepare(64, 64, 0, 64, 64, 0);
    layer.Draw(&canvas);
    const QRgb pixel = canvas.Buffer().pixel(30, 30);
    // The tolerance of 3 allows for compression and for the rounding of mid-grey. The three
    // channels must still match exactly, because a grey image has just one band to fill them from.
    EXPECT_NEAR(qRed(pixel), 128, 3);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));

    // A cut file: Open fails with its reason shown, the layer as it was.
    QFile whole(QString::fromStdString(jp2));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(dir_.filePath("cut.jp2"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // 200 bytes are only the beginning of the file. Closing it before Open matters, as QFile may
    // still hold the data in its buffer.
    cut.write(whole.read(200));
    cut.close();
    platform::testing::ScriptedMessageBoxes boxes;
    // The same layer object is used again on purpose: the checks below show that a failed Open
    // leaves the earlier file name and extent in place.
    EXPECT_FALSE(layer.Open(Path("cut.jp2")));
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(layer.FileName, jp2);
    EXPECT_DOUBLE_EQ(layer.MeshTop, 64);
}

TEST_F(RegionRasterTest, WorldFilesBeforeTheHeader)
{
    RegisterStandIns();
    // The header places the image at 100..110 by 190..200, far from what the world files say, so
    // the resulting extent shows which source was used.
    const std::string tiff = GeoTiff("a.tif", {"-size", "10x10", "xc:red"}, 100, 200, 110, 190);
    for (const char* name : {"a.ecw", "b.sid", "c.sid"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(tiff), dir_.filePath(name)));
    // A failed ASSERT in here leaves only the lambda, not the test. The file is closed when the
    // lambda returns, so its content is on disk before the layer looks for it.
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // A world file gives the pixel size and the centre of the upper-left pixel. Here the left edge
    // is 0.5 - 0.5 = 0 and the top is 9.5 + 0.5 = 10, and ten pixels of size 1 lead to right 10
    // and bottom 0.
    write("a.tfw", "1\n0\n0\n-1\n0.5\n9.5\n");
    write("b.tfw", "1\n0\n0\n-1\n0.5\n9.5\n");
    write("c.tfw", "1\n0\n0\n-1\n0.5\n9.5\n");
    // With pixels of size 2, the left edge is 1 - 1 = 0 and the top 19 + 1 = 20. This differs from
    // b.tfw, so the row for b.sid shows which of the two files won.
    write("b.sdw", "2\n0\n0\n-2\n1\n19\n");

    static const struct {
        const char* name;
        const char* file;
        // Null and empty text are different cases: null leaves no .eww, so the .tfw applies, while
        // an empty .eww still takes precedence and yields an extent of zeros.
        const char* eww; // null: none
        double left, top, right, bottom;
    } cases[] = {
        {"eww_before_tfw", "a.ecw", "3\n0\n0\n-3\n1.5\n28.5\n", 0, 30, 30, 0},
        {"empty_eww_gives_zeros", "a.ecw", "", 0, 0, 0, 0},
        {"seven_lines_six_read", "a.ecw", "1\n0\n0\n-1\n0.5\n9.5\n77\n", 0, 10, 10, 0},
        {"tfw_when_no_eww", "a.ecw", nullptr, 0, 10, 10, 0},
        {"sdw_over_the_header", "b.sid", nullptr, 0, 20, 20, 0},
        {"tfw_alone_not_used_by_sid", "c.sid", nullptr, 100, 200, 110, 190},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the .eww of an earlier row would still be found by the row that expects
        // the .tfw to be used.
        QFile::remove(dir_.filePath("a.eww"));
        if (c.eww)
            write("a.eww", c.eww);
        std::unique_ptr<RegionRasterView> layer;
        if (QString(c.file).endsWith("ecw"))
            layer = std::make_unique<CECWView>();
        else
            layer = std::make_unique<CMrSidView>();
        ASSERT_TRUE(layer->Open(Path(c.file)));
        EXPECT_NEAR(layer->MeshLeft, c.left, 1e-9);
        EXPECT_NEAR(layer->MeshTop, c.top, 1e-9);
        EXPECT_NEAR(layer->MeshRight, c.right, 1e-9);
        EXPECT_NEAR(layer->MeshBottom, c.bottom, 1e-9);
    }
}

TEST_F(RegionRasterTest, MeshCellIsPlacedOnItsCellAndSavedInBothOrders)
{
    // The code 533945 places the cell. 53 / 1.5 is latitude 35 1/3 and 39 + 100 is longitude 139.
    // The digit 4 adds four steps of 5 minutes, giving the bottom at 35 2/3, and the digit 5 adds
    // five steps of 7.5 minutes, giving the left edge at 139.625.
    RegisterStandIns();
    // Its header says somewhere else entirely.
    const std::string tiff = GeoTiff("cell.tif", {"-size", "80x80", "xc:blue"}, 10, 20, 11, 19);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("root/5339")));
    // The layer looks for a cell below SavePath, in a folder named after the first four digits of
    // its code.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(tiff), dir_.filePath("root/5339/533945.ecw")));
    CECWViewM2 layer(2);
    layer.SavePath = Path("root");
    RegionCanvas canvas;
    // The view reaches a little beyond the cell on each side. The neighbouring cells have no file,
    // so exactly one region is expected.
    canvas.Prepare(200, 200, 139.6, 35.77, 139.77, 35.65);
    EXPECT_EQ(layer.Draw(&canvas), 1);
    ASSERT_EQ(canvas.Regions.size(), 1u);
    EXPECT_NEAR(layer.MeshLeft, 139.625, 1e-9);
    EXPECT_NEAR(layer.MeshRight, 139.75, 1e-9);
    EXPECT_NEAR(layer.MeshTop, 35.75, 1e-9);
    EXPECT_NEAR(layer.MeshBottom, 35.0 + 2.0 / 3.0, 1e-9);
    // 80 is the image's 80 columns over the one degree of its own header. Over the cell's width of
    // 0.125 degrees it would be 640.
    EXPECT_NEAR(layer.PixelsPerUnitX, 80, 1e-6);

    // Work file: "Meshu" 25 kept, each class in its own element order.
    CECWViewM2 ecw(25);
    CMrSidViewM2 sid(25);
    // Both layers get identical values, so the two elements can differ only in what their classes
    // write themselves.
    for (CImageObj* l : std::initializer_list<CImageObj*> {&ecw, &sid}) {
        l->SavePath = "root";
        l->LayerAlias = "root";
        l->FileShortName = "53394500";
        l->MinScale = 2500;
    }
    CXml document;
    CXmlNode layers = rastertest::NewWorkFile(document);
    ecw.WriteXml(&document, layers);
    sid.WriteXml(&document, layers);
    const QString file = dir_.filePath("work.xml");
    ASSERT_TRUE(document.Save(file.toStdString()));
    const auto xpath = [&](const char* path) {
        return QString::fromUtf8(ToolOutput("xmllint", {"--xpath", path, file})).trimmed();
    };
    EXPECT_EQ(xpath("string(//Layer[Index=222]/Meshu)"), "25");
    // XPath counts from 1, so *[2] is the second child. These positions pin the file layout:
    // FileName comes second for index 222 but sixth for index 223.
    EXPECT_EQ(xpath("name(//Layer[Index=222]/*[2])"), "FileName");
    EXPECT_EQ(xpath("name(//Layer[Index=223]/*[2])"), "LayerAlias");
    EXPECT_EQ(xpath("name(//Layer[Index=223]/*[6])"), "FileName");
    EXPECT_EQ(xpath("string(//Layer[Index=223]/MinScale)"), "2500.00");
    // One class reads both elements although their order differs, so the reader must find children
    // by name. It starts at level 1, so the 25 has to come from the file.
    for (CXmlNode node : document.SelectNodes("//Layer")) {
        CMrSidViewM2 back(1);
        back.ReadXml(node);
        EXPECT_EQ(back.MeshLevel, 25);
        EXPECT_DOUBLE_EQ(back.MinScale, 2500);
    }
}

TEST_F(RegionRasterTest, WithoutADecoderNothingIsLostAndFailuresAreToldOnce)
{
    // Adding: the reason, no layer.
    for (const char* name : {"x.ecw", "A.SID"}) {
        // No driver is registered in this test. The upper-case name must get the same answer as
        // the lower-case one, so the extension is matched without regard to case.
        SCOPED_TRACE(name);
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        platform::testing::ScriptedMessageBoxes boxes;
        std::unique_ptr<RegionRasterView> layer;
        if (QString(name).endsWith("ecw"))
            layer = std::make_unique<CECWView>();
        else
            layer = std::make_unique<CMrSidView>();
        EXPECT_FALSE(layer->Open(Path(name)));
        ASSERT_EQ(boxes.Texts().size(), 1);
        // The text says that there is no function for reading the file, so the cause given is the
        // absent decoder and not the nonsense content.
        EXPECT_TRUE(boxes.Texts()[0].contains("ファイルを読む機能がありません")) << boxes.Texts()[0].toStdString();
    }

    // A work file with all four kinds: one message, every element saved as read.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("tree/5339")));
    // Puts the unreadable file where the mesh layers expect cell 533945, so that drawing later
    // meets a cell that exists but cannot be opened.
    QFile::copy(dir_.filePath("x.ecw"), dir_.filePath("tree/5339/533945.ecw"));
    CXml document;
    CXmlNode layers = rastertest::NewWorkFile(document);
    // Children are appended in the order listed, and that order is part of what the comparison
    // below checks.
    const auto add = [&](std::initializer_list<std::pair<const char*, std::string>> children) {
        CXmlNode layer = layers.AppendElement("Layer");
        for (const auto& [key, text] : children)
            layer.AppendTextElement(key, text);
    };
    // The values are chosen to reveal rewriting: a scale of "12.50" and a resolution of 3 would
    // hardly survive if the layer recomputed them or put its defaults in their place.
    add({{"Name", "ECW Image"}, {"FileName", Path("x.ecw")}, {"LayerAlias", "x"}, {"View", "1"}, {"Index", "212"},
         {"MinScale", "12.50"}, {"MaxScale", "10000000"}, {"FileType", "ecw"}, {"PixelsPerUnitX", "3"},
         {"PixelsPerUnitY", "3"}, {"DrawTranslateColor", "0"}, {"TranslateColor", "0xffffff"}});
    add({{"Name", "MrSID Image"}, {"LayerAlias", "A"}, {"View", "0"}, {"Index", "213"}, {"MinScale", "1.00"},
         {"MaxScale", "500000"}, {"FileName", Path("A.SID")}, {"FileType", "sid"}, {"PixelsPerUnitX", "7"},
         {"PixelsPerUnitY", "7"}, {"DrawTranslateColor", "0"}, {"TranslateColor", "0xffffff"}});
    // The two mesh layers differ only in Index. Index 223 also carries the file type "ecw", which
    // has to come back as read.
    for (const char* index : {"222", "223"})
        add({{"Name", "M2"}, {"FileName", ""}, {"FileShortName", "533945"}, {"SavePath", Path("tree")},
             {"LayerAlias", "tree"}, {"View", "1"}, {"Index", index}, {"Meshu", "2"}, {"MinScale", "1.00"},
             {"MaxScale", "10000000"}, {"FileType", "ecw"}, {"PixelsPerUnitX", "1234"}, {"PixelsPerUnitY", "5678"},
             {"DrawTranslateColor", "0"}, {"TranslateColor", "0xffffff"}});
    // Elements this version does not know, with content of their own.
    for (CXmlNode layer : layers.Children())
        layer.AppendElement("FutureSetting").AppendTextElement("Part", "kept");
    // Kept to show at the end that neither loading nor saving altered the source document.
    const std::string before = document.ToText();

    LayerFactory factory;
    // The kinds must be registered before the legend reads, since it creates its layers through
    // this factory.
    RegisterRasterLayers(factory);
    CLegendView legend;
    legend.SetLayerFactory(&factory);
    {
        platform::testing::ScriptedMessageBoxes boxes;
        legend.ReadLayersXml(document.SelectNodes("//Layer"));
        // The failures are collected while the whole list is read: one message names both files
        // instead of one message for each layer.
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].contains("x.ecw"));
        EXPECT_TRUE(boxes.Texts()[0].contains("A.SID"));
    }
    CXml saved;
    CXmlNode root = saved.CreateRoot("ChartwiseWorkFile");
    root.AppendTextElement("Version", "2.4.4.3016");
    legend.WriteLayersXml(&saved, root);
    const std::vector<CXmlNode> out = saved.SelectNodes("//Layer");
    const std::vector<CXmlNode> in = document.SelectNodes("//Layer");
    ASSERT_EQ(out.size(), 4u);
    // Elements are paired by Index, which is unique among the four, so the order in which the
    // legend saves its layers does not matter here.
    for (const CXmlNode& element : in) {
        const std::string index = element.ChildText("Index");
        const auto match = std::find_if(out.begin(), out.end(),
                                        [&](const CXmlNode& o) { return o.ChildText("Index") == index; });
        ASSERT_NE(match, out.end()) << index;
        // Each child becomes its name, text and number of children. Comparing the lists in
        // sequence finds lost, changed or reordered elements, and the count notices a
        // FutureSetting whose inner part was dropped.
        std::vector<std::string> a, b;
        for (const CXmlNode& c : element.Children())
            a.push_back(c.Name() + "=" + c.Text() + "/" + std::to_string(c.Children().size()));
        for (const CXmlNode& c : match->Children())
            b.push_back(c.Name() + "=" + c.Text() + "/" + std::to_string(c.Children().size()));
        EXPECT_EQ(a, b) << index;
    }
    EXPECT_EQ(document.ToText(), before);

    // Three redraws over a failing cell: told once, in the status bar.
    QStatusBar bar;
    // The spy has to be attached before the first draw, as it counts only signals sent after its
    // creation. The bar is declared before the canvas that points to it and therefore outlives it.
    QSignalSpy told(&bar, &QStatusBar::messageChanged);
    RegionCanvas canvas;
    canvas.StatusBar = &bar;
    canvas.Prepare(200, 200, 139.6, 35.77, 139.77, 35.65);
    CECWViewM2 cells(2);
    cells.SavePath = Path("tree");
    // Catches message boxes during the redraws. Its empty list at the end shows that a failing
    // cell is reported in the status bar alone, without interrupting the user.
    platform::testing::ScriptedMessageBoxes none;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cells.Draw(&canvas), 0);
    EXPECT_EQ(told.count(), 1);
    EXPECT_TRUE(bar.currentMessage().contains("533945.ecw"));
    EXPECT_TRUE(none.Calls().empty());
}

namespace {

// Overwrites four bytes in place, highest byte first, without changing the length: 60000 is 0xEA60
// and becomes 00 00 EA 60. The caller must make sure that at + 3 is still inside the array.
void PutBigEndian(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

} // namespace

// A JPEG 2000 file whose code-stream is cut, or whose header claims more
// pixels than a view can use, is refused with its name before any decoding.
TEST_F(RegionRasterTest, Jpeg2000ThatCannotBeDrawnIsNamed)
{
    // Plasma is irregular and compresses poorly, unlike a flat colour, so the file stays large
    // enough for both cuts below to remove real image data.
    const std::string tiff = GeoTiff("plasma.tif", {"-size", "512x512", "plasma:fractal", "-type", "TrueColor"},
                                     139.0, 36.0, 140.0, 35.0);
    const std::string jp2 = Jp2("plasma.jp2", tiff);
    QFile whole(QString::fromStdString(jp2));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    ASSERT_GT(bytes.size(), 20000) << "the picture should not compress to nothing";

    // The image and the single tile declared 60000 x 60000 in the JP2 header
    // box and the code-stream's SIZ marker, in the first 11 KB.
    QByteArray huge = bytes.left(11000);
    // indexOf finds the box's type, and height and width follow directly at +4 and +8. In the SIZ
    // segment, the marker, length and capability fields take six bytes, so the image size is at +6
    // and +10 and the tile size at +22 and +26.
    const qsizetype ihdr = huge.indexOf("ihdr");
    const qsizetype siz = huge.indexOf(QByteArray("\xFF\x51", 2));
    // indexOf returns -1 if nothing is found, and the patch would then overwrite unrelated bytes
    // near the start.
    ASSERT_GT(ihdr, 0);
    ASSERT_GT(siz, 0);
    for (const qsizetype at : {ihdr + 4, ihdr + 8, siz + 6, siz + 10, siz + 22, siz + 26})
        PutBigEndian(huge, at, 60000);
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. The file is
    // closed on return, before the caller opens the path.
    const auto write = [&](const char* name, const QByteArray& content) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return Path(name);
    };
    const std::string cut = write("cut.jp2", bytes.left(bytes.size() * 6 / 10));
    const std::string big = write("huge.jp2", huge);
    // Confirms that the patch reached the right fields: GDAL must report the enlarged size from
    // the header, otherwise the refusal below would prove nothing about it.
    ASSERT_TRUE(ToolOutput("gdalinfo", {QString::fromStdString(big)}).contains("Size is 60000, 60000"));

    {
        // The inner block ends this catcher's life before the next one is created, so each counts
        // only the messages of its own file.
        platform::testing::ScriptedMessageBoxes boxes;
        CMrSidView layer;
        EXPECT_FALSE(layer.Open(big));
        ASSERT_EQ(boxes.Texts().size(), 1);
        // Cut at 11 KB, its code-stream also runs past the file: either
        // reason refuses it before a pixel is decoded.
        EXPECT_TRUE(boxes.Texts()[0].contains("huge.jp2")) << boxes.Texts()[0].toStdString();
        EXPECT_TRUE(boxes.Texts()[0].contains("上限") || boxes.Texts()[0].contains("構造が壊れています"))
            << boxes.Texts()[0].toStdString();
    }
    // A code-stream cut short is named when the layer is added, not drawn.
    platform::testing::ScriptedMessageBoxes boxes;
    CMrSidView layer;
    // The headers of this file are intact and only the last four tenths are gone, so Open has to
    // notice the missing data and not just check the header.
    EXPECT_FALSE(layer.Open(cut));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains("cut.jp2")) << boxes.Texts()[0].toStdString();
}
