// The Japan index map: its codes, the order in which it draws and lists its
// images, and its view grid checked with ogrinfo and npm japanmesh.
#include "viewer/tiles/map_index.h"

#include "geodata/tests/npm_checker.h"
#include "viewer/tiles/tests/tile_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <shapefil.h>

namespace {

// Records the images handed to it, in order.
class RecordingCanvas : public tiletest::TestCanvas {
public:
    // The name is noted before the call is passed on, so an image whose file is missing is
    // recorded too; 5339.png is kept as 5339.
    void SetImage(const char* path, double x1, double y1, double x2, double y2, int directory) override
    {
        Images.push_back(QFileInfo(QString::fromUtf8(path)).completeBaseName().toStdString());
        tiletest::TestCanvas::SetImage(path, x1, y1, x2, y2, directory);
    }
    std::vector<std::string> Images;
};

QString dbfPath(QString shp)
{
    // Takes off three letters and keeps the dot, so index.shp becomes index.dbf; the path must end
    // in a three-letter extension. The argument is a copy, and the caller's path stays as it was.
    shp.chop(3);
    return shp + "dbf";
}

class MapIndexTest : public tiletest::TileTest {};

TEST_F(MapIndexTest, CodesAndDensity)
{
    WriteIni("[日本索引図]\nImageWidth=1200\nImageHeight=801\n");
    MapIndex index;
    // An image covers 1 degree by 2/3 of a degree, so 1200 pixels stay 1200 per degree, while 801
    // x 1.5 = 1201.5 loses its fraction.
    EXPECT_DOUBLE_EQ(index.PixelsPerUnitX, 1200);
    EXPECT_DOUBLE_EQ(index.PixelsPerUnitY, 1201);
    EXPECT_EQ(index.MeshCode, "533935");
    // A code is latitude times 1.5 followed by longitude less 100, each cut to a whole number:
    // 35.658 gives 53 and 139.74 gives 39. The product for 35.99999999 is 53.999999985 and still
    // counts as row 54, so a point a hair south of an edge belongs to the mesh north of it.
    EXPECT_EQ(index.GetMeshGroupKey(139.741354, 35.658099), "5339");
    EXPECT_EQ(index.GetMeshGroupKey(139.5, 36.0), "5439");
    EXPECT_EQ(index.GetMeshGroupKey(139.5, 35.99999999), "5439");
    EXPECT_EQ(index.GetMeshGroupKey(140.0, 35.5), "5340");
    double left = 0, top = 0, right = 0, bottom = 0;
    // The last two digits of this key play no part: the bounds are those of 5339, from 53/1.5 to
    // 54/1.5 degrees north.
    index.GetMeshBounds("533935", &left, &top, &right, &bottom);
    EXPECT_DOUBLE_EQ(left, 139);
    EXPECT_DOUBLE_EQ(right, 140);
    EXPECT_NEAR(bottom, 53 / 1.5, 1e-12);
    EXPECT_NEAR(top, 36, 1e-12);
}

TEST_F(MapIndexTest, DrawsNorthRowFirstAndListsSouthRowFirstWithMissingFiles)
{
    const QString folder = mapData_ + "/MapIndex";
    ASSERT_TRUE(tiletest::WriteTile(folder + "/5339.png", qRgb(200, 40, 40)));
    ASSERT_TRUE(tiletest::WriteTile(folder + "/5440.png", qRgb(40, 200, 40)));
    MapIndex index;
    RecordingCanvas canvas;
    canvas.resize(512, 512);
    ASSERT_TRUE(canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 512, 512}));
    index.AttachView(&canvas);
    canvas.SetDeviceRect(0, 0, 512, 512);
    canvas.SetWorldRect(138.5, 37.0, 141.5, 35.0);
    // Draw counts the two images that exist yet hands the canvas sixteen. The columns are 138 to
    // 141 and, as 35 x 1.5 = 52.5 and 37 x 1.5 = 55.5, the rows are 52 to 55.
    EXPECT_EQ(index.Draw(&canvas), 2);
    const std::vector<std::string> drawn {"5538", "5539", "5540", "5541", "5438", "5439", "5440", "5441",
                                          "5338", "5339", "5340", "5341", "5238", "5239", "5240", "5241"};
    EXPECT_EQ(canvas.Images, drawn);

    std::vector<std::string> files;
    int columns = 0, rows = 0;
    EXPECT_EQ(index.ListMeshFiles(138.5, 37.0, 141.5, 35.0, files, &columns, &rows), 16);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(rows, 4);
    ASSERT_EQ(files.size(), 16u);
    EXPECT_EQ(files.front(), (folder + "/5238.png").toStdString());
    EXPECT_EQ(files.back(), (folder + "/5541.png").toStdString());
}

TEST_F(MapIndexTest, ViewGridCodesAreThoseOfJapanmesh)
{
    QString error;
    ASSERT_TRUE(npmchecker::Ensure("japanmesh", "1.3.3", &error)) << error.toStdString();
    MapIndex index;
    index.AttachView(&canvas_);
    canvas_.SetDeviceRect(0, 0, 512, 512);
    canvas_.SetWorldRect(137.5, 37.0, 140.5, 35.0);
    const QString shp = dir_.filePath("index.shp");
    // Columns 137..140 and rows 52..55, each ring's code judged by japanmesh.
    EXPECT_EQ(index.WriteViewMeshes(shp.toStdString()), 16);

    SHPHandle shape = SHPOpen(shp.toUtf8().constData(), "rb");
    DBFHandle table = DBFOpen(dbfPath(shp).toUtf8().constData(), "rb");
    ASSERT_TRUE(shape && table);
    QString centres;
    QStringList codes;
    // Record i of the table belongs to shape i, so codes and centres grow in step and can be
    // compared with the script's output by position.
    for (int i = 0; i < DBFGetRecordCount(table); ++i) {
        SHPObject* ring = SHPReadObject(shape, i);
        ASSERT_TRUE(ring);
        // The middle of a ring is far from its edges, so rounding cannot move it into a
        // neighbouring mesh. Latitude comes first: the ring of 5237 gives 35.0 and 137.5.
        centres += QString("%1 %2\n").arg((ring->dfYMin + ring->dfYMax) / 2, 0, 'f', 9).arg((ring->dfXMin + ring->dfXMax) / 2, 0, 'f', 9);
        SHPDestroyObject(ring);
        codes << DBFReadStringAttribute(table, i, 0);
        EXPECT_EQ(DBFReadIntegerAttribute(table, i, 1), i);
    }
    SHPClose(shape);
    DBFClose(table);

    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // NODE_PATH adds a folder in which require looks for packages, wherever the script itself
    // lies.
    environment.insert("NODE_PATH", npmchecker::Folder() + "/node_modules");
    node.setProcessEnvironment(environment);
    QStringList args {QStringLiteral(TEST_DATA_DIR "/japanmesh_codes.js")};
    args += centres.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    node.start("node", args);
    ASSERT_TRUE(node.waitForStarted()) << "node (Node.js) is needed for the check against japanmesh";
    ASSERT_TRUE(node.waitForFinished(60000));
    const QStringList expected = QString(node.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(codes, expected) << QString(node.readAllStandardError()).toStdString();
    EXPECT_EQ(codes.front(), "5237");
    EXPECT_EQ(codes.back(), "5540");

    // Past 150 east the row ends after the mesh that begins at 150 (the
    // sea there has no codes in japanmesh).
    canvas_.SetWorldRect(148.5, 35.9, 152.5, 35.4);
    EXPECT_EQ(index.WriteViewMeshes(shp.toStdString()), 3);
}

} // namespace
