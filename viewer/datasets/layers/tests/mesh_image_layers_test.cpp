// The GSI mesh image and Landsat layers over fixture trees made by
// gdal_translate, checked against gdal_translate, cs2cs, ogrinfo and dbfdump.
#include "viewer/datasets/layers/mesh_image_layers.h"

#include "viewer/datasets/layers/tests/layer_fixture.h"

#include <QProcess>
#include <QRegularExpression>

#include <memory>

namespace {

using layertest::MeshColour;

class MeshImageLayerTest : public layertest::LayerTest {};

TEST_F(MeshImageLayerTest, KeysAndDensitiesOfTheMembers)
{
    // The sizes are read when a layer is built, so they must be on disk first. A 50 m sheet covers
    // 1/8 by 1/12 degree, hence 400 x 8 = 3200 and 300 x 12 = 3600 below. A 250 m sheet covers 2/3
    // degree of latitude, and 321 x 1.5 = 481.5 is expected as the whole number 481.
    WriteIni("[50M段彩標高図]\nImageWidth=400\nImageHeight=300\n"
             "[250M段彩標高図]\nImageWidth=320\nImageHeight=321\n");
    const double lon = 139.7413544, lat = 35.658099;
    struct Case {
        std::unique_ptr<CMeshImageLayer> layer;
        const char* key;
        const char* folder;
    };
    // The longer keys extend the shorter ones. Latitude 35.658099 x 1.5 = 53.49 and longitude less
    // 100 give 5339. Within that sheet the point lies in row 3 of twelfths and column 5 of
    // eighths, so 533935. Splitting that mesh by ten gives row 8, column 9 and the 5 m key
    // 53393589.
    Case cases[] = {
        {std::make_unique<GSI25KC>(), "53393555", "GSII25KC"},
        {std::make_unique<GSI5MDEM>(), "53393589", "GSI5MDEM"},
        {std::make_unique<GSI10MDEM>(), "533935", "GSI10MDEM"},
        {std::make_unique<CGSICD1KMDEM>(), "5339", "GSICD1KMDEM"},
        {std::make_unique<GSII25KD>(), "533935", "GSII25KD"},
        {std::make_unique<LandsatETM>(), "5339", "LandsatETM"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.layer->Name);
        EXPECT_EQ(c.layer->GetMeshKeyAt(lon, lat), c.key);
        EXPECT_EQ(QFileInfo(QString::fromStdString(c.layer->SavePath)).fileName().toStdString(), c.folder);
    }
    GSICD50MDEM fifty;
    EXPECT_DOUBLE_EQ(fifty.PixelsPerUnitX, 3200);
    EXPECT_DOUBLE_EQ(fifty.PixelsPerUnitY, 3600);
    CGSICD250MDEM quarter;
    EXPECT_DOUBLE_EQ(quarter.PixelsPerUnitY, 481);
    LandsatETM landsat;
    EXPECT_DOUBLE_EQ(landsat.PixelsPerUnitX, 5120);
    EXPECT_DOUBLE_EQ(landsat.PixelsPerUnitY, 6399);
    EXPECT_EQ(landsat.WrapAround, 1);
    // 10 m and 5 m without their centre files: one message each, built-in density kept.
    EXPECT_EQ(messages_.filter("初期設定のファイル").size(), 2);
    // Built after the messages are counted, so that whatever this second 10 m layer tells stays
    // out of the expected two.
    GSI10MDEM ten;
    EXPECT_DOUBLE_EQ(ten.PixelsPerUnitX, 9000);
}

// Second-level meshes 53394{5,6,7} (north row) and 53393{5,6,7}: the view
// ends exactly on the block's east and south edges.
constexpr double kBlockWest = 139.625, kBlockEast = 140.0;

// The code is a borrowed pointer into the table inside BlockMesh, which is why a Mesh can be
// copied freely.
struct Mesh {
    const char* code;
    double west, north, east, south;
};

// Accepts rows 3 and 4 and columns 5 to 7 only, as these index the small table. Row 3, column 5
// gives west 139.625, east 139.75, south 35.5833 and north 35.6667. The table is static so that
// the code pointer outlives the call.
Mesh BlockMesh(int row, int column)
{
    static std::string codes[2][3];
    const double south = 53 / 1.5 + row / 12.0;
    const double west = 139 + column / 8.0;
    codes[row - 3][column - 5] = "5339" + std::to_string(row) + std::to_string(column);
    return {codes[row - 3][column - 5].c_str(), west, south + 1 / 12.0, west + 1 / 8.0, south};
}

TEST_F(MeshImageLayerTest, TenMetreTreeDrawsWhatExistsAndWhitensTheRest)
{
    // Four of the six files; 533946 and 533937 are missing.
    const QString root = mapData_ + "/GSI10MDEM/5339";
    std::vector<std::pair<Mesh, QString>> present;
    int n = 0;
    for (int row : {4, 3}) {
        for (int column : {5, 6, 7}) {
            const Mesh mesh = BlockMesh(row, column);
            // Counted before the skip, so a missing mesh still uses up its colour number and
            // 533935 gets colours 4 and 14.
            ++n;
            if ((row == 4 && column == 6) || (row == 3 && column == 7))
                continue;
            // The centre file 533935 in upper case, as copied from Windows.
            const QString name = QString(mesh.code) + (row == 3 && column == 5 ? ".TIF" : ".tif");
            ASSERT_TRUE(MakeMeshImage(root + "/" + name, mesh.west, mesh.north, mesh.east, mesh.south, MeshColour(n),
                                      MeshColour(n + 10)));
            present.emplace_back(mesh, root + "/" + name);
        }
    }
    // The layer must be built after the files, because it takes its size and density from the
    // centre file: 112 pixels over 1/8 degree make 896 per degree, 75 over 1/12 make 900.
    GSI10MDEM layer;
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    EXPECT_EQ(layer.ImageWidth, 112);
    EXPECT_DOUBLE_EQ(layer.PixelsPerUnitX, 112 * 8);
    EXPECT_NEAR(layer.PixelsPerUnitY, 75 * 12, 1e-9);
    Show(layer, kBlockWest, BlockMesh(4, 5).north, kBlockEast, BlockMesh(3, 5).south);
    // Six meshes lie in the view, but the result counts just the four with a file.
    EXPECT_EQ(layer.Draw(&canvas_), 4);

    for (const auto& [mesh, path] : present) {
        SCOPED_TRACE(mesh.code);
        // The two fractions fall in the left and the right half of a mesh, so both of its colours
        // are compared and a mirrored or shifted image would show.
        for (double fx : {0.2, 0.8}) {
            const double x = mesh.west + fx * (mesh.east - mesh.west);
            const double y = mesh.south + 0.5 * (mesh.north - mesh.south);
            QRgb expected = 0;
            // The fourth argument is the size of one image pixel in degrees, here 0.125 / 112.
            ASSERT_TRUE(ColourByGdal(path, x, y, (mesh.east - mesh.west) / 112, &expected));
            EXPECT_EQ(PixelAt(x, y), expected);
        }
    }
    for (const Mesh& missing : {BlockMesh(4, 6), BlockMesh(3, 7)}) {
        EXPECT_EQ(PixelAt((missing.west + missing.east) / 2, (missing.north + missing.south) / 2), 0xFFFFFFu)
            << missing.code;
    }
    // A view wholly west of 122 draws and clears nothing.
    canvas_.ClearBackBuffer();
    Show(layer, 110, 36, 111, 35);
    EXPECT_EQ(layer.Draw(&canvas_), 0);
    // The clear colour must still be there: a layer that whitened its missing meshes outside its
    // area would have painted over it. The masks drop the alpha byte before comparing.
    EXPECT_EQ(canvas_.BackBuffer().pixel(240, 160) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
}

TEST_F(MeshImageLayerTest, WebMercatorTenMetreRectanglesAreThoseOfCs2cs)
{
    WriteIni("[10M段彩標高図]\nEPSGCode=3857\n");
    const Mesh centre = BlockMesh(3, 5);
    ASSERT_TRUE(MakeMeshImage(mapData_ + "/GSI10MDEM/5339/533935.tif", centre.west, centre.north, centre.east,
                              centre.south, MeshColour(1), MeshColour(2)));
    GSI10MDEM layer;
    EXPECT_EQ(layer.ProjModel, 1);
    EXPECT_NE(layer.Proj4.find("+proj=merc"), std::string::npos);
    // Gives an independent Mercator position from the cs2cs program. It returns false when the
    // program cannot start, does not finish or prints fewer than two fields, so the caller's
    // assertion stops the test.
    const auto merc = [](double lon, double lat, double* x, double* y) {
        bool ok = false;
        QProcess cs2cs;
        cs2cs.start("cs2cs", {"-f", "%.6f", "EPSG:6668", "EPSG:3857"});
        if (!cs2cs.waitForStarted())
            return false;
        // EPSG:6668 has latitude as its first axis, so the pair is written as latitude, longitude;
        // the answer comes back as x, y.
        cs2cs.write(QString("%1 %2\n").arg(lat, 0, 'f', 12).arg(lon, 0, 'f', 12).toLatin1());
        // cs2cs reads until its input ends, so without closing the channel it would not finish.
        cs2cs.closeWriteChannel();
        ok = cs2cs.waitForFinished();
        const QStringList fields = QString(cs2cs.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (!ok || fields.size() < 2)
            return false;
        *x = fields[0].toDouble();
        *y = fields[1].toDouble();
        return true;
    };
    double west = 0, north = 0, east = 0, south = 0;
    ASSERT_TRUE(merc(centre.west, centre.north, &west, &north));
    ASSERT_TRUE(merc(centre.east, centre.south, &east, &south));
    layer.SelectMesh("533935");
    EXPECT_NEAR(layer.MeshLeft, west, 0.01);
    EXPECT_NEAR(layer.MeshTop, north, 0.01);
    EXPECT_NEAR(layer.MeshRight, east, 0.01);
    EXPECT_NEAR(layer.MeshBottom, south, 0.01);
    // The density is now per metre: 0.125 degree is about 13915 m, so 112 pixels make about
    // 0.00805 per metre.
    EXPECT_NEAR(layer.PixelsPerUnitX, 112 / (east - west), 1e-9);

    Show(layer, west, north, east, south);
    EXPECT_EQ(canvas_.Proj4, layer.Proj4);
    EXPECT_EQ(layer.Draw(&canvas_), 1);
    EXPECT_EQ(layer.GetMeshKeyAt((west + east) / 2, (north + south) / 2), "533935");
    // In this projection the export answers with a message asking the user to reproject the
    // supplied second-level mesh file. The list's contains compares whole entries, so the wording
    // must match exactly.
    layer.WriteAllMeshShape();
    EXPECT_TRUE(messages_.contains("付属2次メッシュファイルを投影変換して使用ください。"));
}

TEST_F(MeshImageLayerTest, FiveMetreWithJgd2000)
{
    WriteIni("[5M段彩標高図]\nEPSGCode=4612\n");
    GSI5MDEM layer;
    EXPECT_EQ(layer.ProjName, "JGD2000");
    EXPECT_EQ(layer.Proj4, "+proj=longlat +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +no_defs");
    // The path nests the 4, 6 and 8 digit keys as folders and name. It is built from the point
    // alone, as no tile is made in this test.
    EXPECT_EQ(layer.MeshFilePath(139.7413544, 35.658099),
              (mapData_ + "/GSI5MDEM/5339/533935/53393589.tif").toStdString());
}

TEST_F(MeshImageLayerTest, LandsatDrawsItsSheetsAndStopsAtTheAreaEdge)
{
    const QString root = mapData_ + "/LandsatETM";
    ASSERT_TRUE(MakeMeshImage(root + "/5339.tif", 139, 36, 140, 53 / 1.5, MeshColour(3), MeshColour(4), 64, 43));
    LandsatETM layer;
    // The view runs over the sheets of 139 and 140 degrees but stays between 35.33 and 36 north,
    // so a single row of two sheets is asked for.
    Show(layer, 139.2, 35.9, 140.8, 35.4);
    EXPECT_EQ(layer.Draw(&canvas_), 1);
    EXPECT_EQ(PixelAt(140.5, 35.6), 0xFFFFFFu) << "5340 is missing";
    QRgb expected = 0;
    ASSERT_TRUE(ColourByGdal(root + "/5339.tif", 139.4, 35.6, 1.0 / 64, &expected));
    EXPECT_EQ(PixelAt(139.4, 35.6), expected);
}

// ogrinfo's summary and dbfdump's MeshNo column of a written set.
struct ShapeFacts {
    QString summary;
    QStringList numbers;
};

ShapeFacts ReadShape(const QString& shp)
{
    ShapeFacts facts;
    bool ok = false;
    facts.summary = testtools::RunCapture("ogrinfo", {"-ro", "-so", "-al", shp}, &ok);
    QString dbf = shp;
    // Cuts off "shp" and keeps the dot, which leads to the table lying beside the shape file.
    dbf.chop(3);
    dbf += "dbf";
    // A header line, then the code and the number of each record.
    const QStringList lines = QString(testtools::RunCapture("dbfdump", {dbf}, &ok)).split('\n', Qt::SkipEmptyParts);
    // Starts at 1 to pass over the header. A record line such as "5348 0" yields "0"; value(1)
    // gives an empty string instead of failing when a line has one field.
    for (qsizetype i = 1; i < lines.size(); ++i)
        facts.numbers << lines[i].split(' ', Qt::SkipEmptyParts).value(1);
    return facts;
}

TEST_F(MeshImageLayerTest, ViewMeshExportStopsPast150AndNumbersFromZero)
{
    CGSICD1KMDEM layer;
    // Lon 148.5..152.5: meshes 5348, 5349, 5350 (it begins at 150), then the row ends.
    Show(layer, 148.5, 35.9, 152.5, 35.4);
    const QString shp = dir_.filePath("view.shp");
    EXPECT_EQ(layer.WriteViewMeshes(shp.toStdString()), 3);
    const ShapeFacts facts = ReadShape(shp);
    EXPECT_TRUE(facts.summary.contains("Geometry: Polygon")) << facts.summary.toStdString();
    EXPECT_TRUE(facts.summary.contains("Feature Count: 3"));
    // ogrinfo names a width-10 number Integer64.
    EXPECT_TRUE(facts.summary.contains(QRegularExpression("MeshCode: String \\(255\\.0\\)")));
    EXPECT_TRUE(facts.summary.contains(QRegularExpression("MeshNo: Integer(64)? \\(10\\.0\\)"))) << facts.summary.toStdString();
    EXPECT_EQ(facts.numbers, (QStringList {"0", "1", "2"}));

    // A folder that cannot be written: a failure, and no file.
    QFile blocker(dir_.filePath("not-a-folder"));
    // An ordinary file stands where the path needs a folder, so the set cannot be created there
    // whatever rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString blocked = dir_.filePath("not-a-folder/view.shp");
    EXPECT_EQ(layer.WriteViewMeshes(blocked.toStdString()), -1);
    EXPECT_FALSE(QFileInfo::exists(blocked));
}

} // namespace
