/*
 * Checks what the view's commands leave behind: exported pictures, batches of pictures cut out by
 * polygons, scale changes, menu states and the clipboard. The export tests paint coloured boxes,
 * write a file and read it back with the GDAL and TIFF tools or QImage, so the expected numbers do
 * not come from the exporter itself. MeshBatchTest extends MapExportTest with shapefiles made by
 * ogr2ogr. A ScriptedMessageBoxes object has to exist before the call under test, since its list
 * of texts shows which step refused, or that none did.
 */
#include "viewer/legend/tests/legend_fixtures.h"
#include "viewer/view/mesh_image_batch.h"
#include "viewer/view/tests/map_view_fixtures.h"

#include "platform/testing/test_hooks.h"
#include "viewer/layer/area_image_export.h"
#include "viewer/view/view_clip_set_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {

using mapviewtest::ToolText;

// Colour tells which part of the world a pixel came from: red covers x 0 to 100, blue 100 to 200
// and green 200 to 400, all for y 0 to 100. The view starts out showing x 0 to 200 only, so green
// reaches a file only when the export draws beyond that extent.
class MapExportTest : public mapviewtest::MapViewFixture {
protected:
    void SetUp() override
    {
        // The working folders live under the Documents folder: each test gets
        // its own, so that test processes running side by side do not meet.
        ASSERT_TRUE(home_.isValid());
        // The environment belongs to the whole process, so the old value is kept for TearDown;
        // otherwise the next test would inherit a folder that has been deleted. HOME is changed
        // before the base SetUp, so that whatever the view derives from it there already lies in
        // the private folder.
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        MapViewFixture::SetUp();
        // West half red, east half blue of the 200 x 100 view at one unit a pixel.
        AddBox(0, 100, 100, 0, Qt::red);
        AddBox(100, 100, 200, 0, Qt::blue);
        AddBox(200, 100, 400, 0, Qt::green);
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: the base class removes its profile entries while
        // HOME still has the value it had when they were written.
        MapViewFixture::TearDown();
        qputenv("HOME", previousHome_);
    }
    QString Path(const char* name) const { return dir_.filePath(name); }
    static QString Text(const QString& path)
    {
        // A file that cannot be opened reads as an empty string, so a missing output shows up as a
        // failed comparison in the test.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString Status() const { return host_.statusBar.currentMessage(); }
    // The bands of a pixel as an independent reader sees them: "255 0 0".
    static QString PixelOf(const QString& path, int x, int y)
    {
        // The tool prints one band value a line, and simplified() joins them with single spaces. x
        // and y are column and row counted from the top left, not world coordinates.
        return ToolText("gdallocationinfo", {"-valonly", path, QString::number(x), QString::number(y)})
            .simplified();
    }
    QTemporaryDir home_;
    QByteArray previousHome_;
};

TEST_F(MapExportTest, ViewAsGeoTiffWithWorldFile)
{
    platform::testing::ScriptedMessageBoxes boxes;
    view_.SetWorldRect(0, 100, 200, 0);
    ASSERT_TRUE(view_.ExportViewImage(Path("view.tif")));
    EXPECT_EQ(Status(), QString::fromUtf8("合成完了しました"));
    const QString info = ToolText("gdalinfo", {Path("view.tif")});
    EXPECT_TRUE(info.contains("Size is 200, 100")) << info.toStdString();
    EXPECT_TRUE(info.contains("Origin = (0.000000000000000,100.000000000000000)")) << info.toStdString();
    EXPECT_TRUE(info.contains("Pixel Size = (1.000000000000000,-1.000000000000000)")) << info.toStdString();
    // A world file has six lines: pixel width, two rotation terms, negative pixel height, then the
    // centre of the upper left pixel. With one unit a pixel that centre is 0 + 0.5 and 100 - 0.5 =
    // 99.5, while the origin printed by gdalinfo is the corner, 0 and 100.
    const QStringList world = Text(Path("view.tfw")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(world.size(), 6);
    EXPECT_DOUBLE_EQ(world[0].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(world[3].toDouble(), -1.0);
    EXPECT_DOUBLE_EQ(world[4].toDouble(), 0.5) << "centre of the first pixel";
    EXPECT_DOUBLE_EQ(world[5].toDouble(), 99.5);
    // Column 50 lies at x = 50.5 in the red half, column 150 at x = 150.5 in the blue one, so
    // swapped colour channels or a mirrored picture would fail here.
    EXPECT_EQ(PixelOf(Path("view.tif"), 50, 50), "255 0 0");
    EXPECT_EQ(PixelOf(Path("view.tif"), 150, 50), "0 0 255");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// The map's system goes with the exported picture: GDAL finds it in the
// GeoTIFF keys, and the .prj beside names it for any type. A map of plain
// coordinates writes none.
TEST_F(MapExportTest, TheMapsSystemIsWrittenWithTheImage)
{
    platform::testing::ScriptedMessageBoxes boxes;
    constexpr const char* kZone9 = "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 "
                                   "+ellps=GRS80 +units=m +no_defs";
    // An empty `found` marks the map of plain coordinates, for which no .prj may appear. The other
    // texts are fragments that survive the rewriting of the definition by gdalsrsinfo, so the
    // comparison does not depend on the order or number of the remaining terms.
    static const struct {
        const char* name;
        int model;
        int epsg;
        const char* proj4;
        const char* file;
        const char* prj;
        const char* found; // in gdalsrsinfo's PROJ text of the picture, or of the .prj
    } cases[] = {
        {"plane_rectangular_tif", 1, 6677, kZone9, "plane.tif", "plane.prj", "+lon_0=139.833333333333"},
        {"geographic_tif", 2, 6668, "+proj=longlat +ellps=GRS80 +no_defs", "lonlat.tif", "lonlat.prj",
         "+proj=longlat +ellps=GRS80"},
        {"plane_rectangular_jpg", 1, 6677, kZone9, "plane.jpg", "plane.prj", "+lon_0=139.833333333333"},
        {"definition_without_code", 1, 1901, kZone9, "nocode.tif", "nocode.prj", "+lon_0=139.833333333333"},
        {"plain_coordinates", -1, -1, "", "plain.tif", "plain.prj", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_.ProjModel = c.model;
        view_.EPSG = c.epsg;
        view_.Proj4 = c.proj4;
        view_.SetWorldRect(0, 100, 200, 0);
        // The .tif and .jpg cases share plane.prj, so a file left by the earlier case would
        // satisfy the existence check of the later one.
        QFile::remove(Path(c.prj));
        ASSERT_TRUE(view_.ExportViewImage(Path(c.file))) << boxes.Texts().join('\n').toStdString();
        const QString info = ToolText("gdalinfo", {Path(c.file)});
        // Holds for every case, the JPEG included, because the same world rectangle is exported
        // each time, whatever the coordinate system.
        EXPECT_TRUE(info.contains("Origin = (0.000000000000000,100.000000000000000)")) << info.toStdString();
        if (!*c.found) {
            EXPECT_FALSE(QFile::exists(Path(c.prj)));
            EXPECT_FALSE(info.contains("Coordinate System is:\n")) << info.toStdString();
            continue;
        }
        ASSERT_TRUE(QFile::exists(Path(c.prj)));
        const QString prj = ToolText("gdalsrsinfo", {"-o", "proj4", Path(c.prj)});
        EXPECT_TRUE(prj.contains(c.found)) << prj.toStdString();
        // Only the GeoTIFF files are asked for their own keys, and the case with code 1901 is left
        // out: there the definition is looked for in the .prj alone.
        if (QString(c.file).endsWith(".tif") && c.epsg != 1901) {
            const QString keys = ToolText("gdalsrsinfo", {"-o", "proj4", Path(c.file)});
            EXPECT_TRUE(keys.contains(c.found)) << keys.toStdString();
            EXPECT_TRUE(info.contains(QString("ID[\"EPSG\",%1]]").arg(c.epsg))) << info.toStdString();
        }
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_F(MapExportTest, TwoViewsWideGiveAMosaicTwiceAsWide)
{
    platform::testing::ScriptedMessageBoxes boxes;
    view_.SetWorldRect(0, 100, 200, 0);
    // The area is given as left, top, right, bottom in world units. At one unit a pixel it is 400
    // wide against a view of 200, so it takes two cells side by side, which are drawn one after
    // the other and joined. The result 1 means success.
    ASSERT_EQ(view_.SaveAreaImage(0, 100, 400, 0, Path("wide.tif").toStdString().c_str()), 1)
        << boxes.Texts().join('\n').toStdString();
    const QString info = ToolText("gdalinfo", {Path("wide.tif")});
    EXPECT_TRUE(info.contains("Size is 400, 100")) << info.toStdString();
    EXPECT_TRUE(info.contains("Origin = (0.000000000000000,100.000000000000000)")) << info.toStdString();
    EXPECT_TRUE(info.contains("Pixel Size = (1.000000000000000,-1.000000000000000)")) << info.toStdString();
    const QString tags = ToolText("tiffinfo", {Path("wide.tif")});
    for (const char* tag : {"Image Width: 400 Image Length: 100", "Bits/Sample: 8", "Samples/Pixel: 3",
                            "Compression Scheme: PackBits", "Photometric Interpretation: RGB color",
                            "Rows/Strip: 1", "Software: Chartwise", "Artist: Chartwise"})
        EXPECT_TRUE(tags.contains(tag)) << tag << "\n" << tags.toStdString();
    EXPECT_EQ(PixelOf(Path("wide.tif"), 50, 50), "255 0 0");
    // These two pixels sit in opposite corners of the mosaic. Column 350 is column 150 of the
    // second cell, and row 99 is the last one, so cells joined in the wrong order or rows written
    // upside down or cut short would show.
    EXPECT_EQ(PixelOf(Path("wide.tif"), 350, 99), "0 255 0") << "the second cell, bottom row";
    EXPECT_EQ(PixelOf(Path("wide.tif"), 150, 0), "0 0 255") << "the first cell, top row";
    double l = 0, t = 0, r = 0, b = 0;
    // The export has to draw x 200 to 400 for the second cell, so the right edge would still read
    // 400 if the old extent were not put back.
    view_.GetWorldRect(&l, &t, &r, &b);
    EXPECT_EQ(r, 200) << "the view's extent is restored";
    // The working list is written below the user data folder. The last check makes sure that this
    // folder really follows the HOME set for the test, so that nothing is written among the real
    // user's documents.
    const QString list = Text(QString::fromStdString(GetUserDataFolder()) + "PhotoClip/FileName.txt");
    EXPECT_TRUE(list.startsWith("24\n2\n1\n")) << list.toStdString();
    EXPECT_TRUE(QString::fromStdString(GetUserDataFolder()).startsWith(home_.path()));
}

// A fresh install has no map-definition ini file yet; an export of a map
// without a background layer has no reason to mention it.
TEST_F(MapExportTest, NoIniFileMessageWithoutABackgroundLayer)
{
    // The base SetUp creates this file empty, so it has to be removed to get the state of a fresh
    // install. The assertion fails if the file was not there to begin with.
    ASSERT_TRUE(QFile::remove(dir_.filePath("Chartwise.ini")));
    platform::testing::ScriptedMessageBoxes boxes;
    view_.SetWorldRect(0, 100, 200, 0);
    ASSERT_EQ(view_.SaveAreaImage(0, 100, 400, 0, Path("fresh.tif").toStdString().c_str()), 1);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    EXPECT_TRUE(ToolText("gdalinfo", {Path("fresh.tif")}).contains("Size is 400, 100"));
}

TEST_F(MapExportTest, GridEdgesAndOutputTypes)
{
    // The number of columns comes from dividing the width by the 200 units of a cell. A width of
    // 200.00000001 must still count as one cell, where plain rounding up would give two, and 300
    // takes two cells but a picture of only 300 pixels. The world file's extension is the first
    // and last letter of the picture's plus a w: bmp gives bpw, png gives pgw.
    static const struct {
        const char* name;
        double right;
        const char* file;
        const char* world; // the world file beside it
        int width;
    } cases[] = {
        {"a_hair_beyond_the_cell_adds_no_column", 200 + 1e-8, "hair.bmp", "hair.bpw", 200},
        {"jpeg_gets_a_jpw", 200, "view.jpg", "view.jpw", 200},
        {"a_joined_png_is_converted", 300, "half.png", "half.pgw", 300},
    };
    for (const auto& c : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        view_.SetWorldRect(0, 100, 200, 0);
        ASSERT_EQ(view_.SaveAreaImage(0, 100, c.right, 0, Path(c.file).toStdString().c_str()), 1) << c.name;
        EXPECT_TRUE(QFile::exists(Path(c.world))) << c.name;
        EXPECT_EQ(QImage(Path(c.file)).width(), c.width) << c.name;
    }
}

TEST_F(MapExportTest, AFailedStepKeepsTheExistingFileAndSaysSo)
{
    // The image library has no writer for this type: the conversion step fails.
    const QString target = Path("keep.xyz");
    {
        // The block closes the file, so its content is on disk before the export runs.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's file");
    }
    platform::testing::ScriptedMessageBoxes boxes;
    view_.SetWorldRect(0, 100, 200, 0);
    EXPECT_EQ(view_.SaveAreaImage(0, 100, 200, 0, target.toStdString().c_str()), 0);
    // The old content must survive a failed conversion, so the target may only be replaced once
    // the new picture is complete.
    EXPECT_EQ(Text(target), "the user's file");
    EXPECT_NE(Status(), QString::fromUtf8("合成完了しました"));
    ASSERT_FALSE(boxes.Texts().isEmpty());
    // The message must name the conversion as the failed step. Only the last text is looked at, so
    // earlier messages are allowed.
    EXPECT_TRUE(boxes.Texts().last().contains(QString::fromUtf8("変換"))) << boxes.Texts().join('\n').toStdString();
    // Temporary files carry the target's name plus .part and a suffix. Hidden ones are listed too,
    // as they would otherwise go unnoticed.
    EXPECT_EQ(QDir(dir_.path()).entryList({"keep.xyz.part*"}, QDir::Files | QDir::Hidden).size(), 0)
        << "no temporary file is left";
}

TEST_F(MapExportTest, SelectedAreaNeedsASelection)
{
    platform::testing::ScriptedMessageBoxes boxes;
    // Equal edges stand for an empty selection. The export then returns false without a message or
    // a file, unlike the failing steps of SaveAreaImage, which do report.
    view_.SelectLeft = view_.SelectRight = 0; // no rectangle
    view_.SelectTop = view_.SelectBottom = 0;
    EXPECT_FALSE(view_.ExportSelectedImage(Path("none.tif")));
    EXPECT_FALSE(QFile::exists(Path("none.tif")));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Runs the batch that writes one picture for each polygon of a shapefile. The shapefile is
// generated, so a test chooses the record names, and with them the file names, including ones that
// try to leave the output folder.
class MeshBatchTest : public MapExportTest {
protected:
    // Three square polygons named by "name", in folders by "group".
    std::string MakePolygons(const QStringList& names, bool withTable = true)
    {
        QStringList features;
        for (int i = 0; i < names.size(); ++i) {
            // Squares of 20 units stand side by side: polygon i spans x from 20 * i to 20 * i + 20
            // and y from 10 to 30, so the second one covers 20 to 40. The names go through chained
            // arg() calls, so they must not contain markers such as %2.
            const int x = 20 * i;
            features.append(QStringLiteral("{\"type\":\"Feature\",\"properties\":{\"name\":\"%1\",\"group\":\"g\"},"
                                           "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[%2,10],[%3,10],"
                                           "[%3,30],[%2,30],[%2,10]]]}}")
                                .arg(names[i])
                                .arg(x)
                                .arg(x + 20));
        }
        const QString json = Path("cells.geojson");
        QFile file(json);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("{\"type\":\"FeatureCollection\",\"features\":[" + features.join(',') + "]}").toUtf8());
        file.close();
        const QString shp = Path("cells.shp");
        // ogr2ogr turns the GeoJSON into the .shp and its companion files, with name as field 0
        // and group as field 1. The GeoJSON must be closed by then, since another process reads
        // it.
        ToolText("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", shp, json});
        if (!withTable)
            QFile::remove(Path("cells.dbf"));
        return shp.toStdString();
    }
    // Complete settings that the batch accepts: field 1, group, gives the folder and field 0,
    // name, the file, so record "a" ends up as g/a.tif. Tests of refusals start from here and
    // spoil one value.
    ViewClipSettings Settings(const std::string& shp, const QString& out) const
    {
        ViewClipSettings settings;
        settings.ShapeFilePath = shp;
        settings.OutputFolder = out.toStdString();
        settings.FolderFieldIndex1 = 1; // group
        settings.NameFieldName = "name";
        settings.NameFieldIndex = 0;
        return settings;
    }
    static QStringList FilesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder).relativeFilePath(it.next()));
        // The iterator promises no order, so the list is sorted to be comparable with a fixed one.
        files.sort();
        return files;
    }
};

TEST_F(MeshBatchTest, EveryNameStaysOneComponentBelowTheChosenFolder)
{
    const std::string shp = MakePolygons({"a", "../evil", "x/y", "a"});
    const QString out = Path("out/inner");
    platform::testing::ScriptedMessageBoxes boxes;
    // The result is the number of pictures written. Of the four records only the first is: two
    // names contain a path separator and the last repeats "a".
    EXPECT_EQ(RunMeshImageBatch(view_, Settings(shp, out)), 1);
    EXPECT_EQ(FilesUnder(out), (QStringList {"g/a.tfw", "g/a.tif"}));
    EXPECT_EQ(FilesUnder(Path("out")), (QStringList {"inner/g/a.tfw", "inner/g/a.tif"})) << "nothing beside it";
    EXPECT_FALSE(QFile::exists(Path("out/evil.tif")));
    EXPECT_FALSE(QFile::exists(Path("out/inner/g/x/y.tif")));
    ASSERT_FALSE(boxes.Texts().isEmpty());
    const QString report = boxes.Texts().last();
    // Three refusals make one report, shown as the last message. It counts records from 1, so the
    // second "a" is record 4.
    EXPECT_TRUE(report.startsWith(QString::fromUtf8("3件のレコードは保存しませんでした。"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QString::fromUtf8("レコード4: 「"))) << "the second \"a\" is not written over the first";
    const QString info = ToolText("gdalinfo", {out + "/g/a.tif"});
    // The picture kept is that of the first polygon, whose upper left corner is (0, 30). The
    // second "a" starts at x = 60, so an overwritten file would show that origin.
    EXPECT_TRUE(info.contains("Origin = (0.000000000000000,30.000000000000000)")) << info.toStdString();
}

TEST_F(MeshBatchTest, TheDialogsSettingsWriteOneImagePerPolygon)
{
    const std::string shp = MakePolygons({"a", "b", "../evil"});
    const QString out = Path("dialog");
    CViewClipSetDlg dialog;
    // The two callbacks stand in for the file and folder choosers, so the buttons can be pressed
    // without opening a window. They must be set before the buttons are called.
    dialog.ChooseShapeFile = [&](const std::string&) { return shp; };
    dialog.ChooseFolder = [&](const std::string&) { return out.toStdString(); };
    dialog.OnShapeButton();
    dialog.OnFolderButton();
    // Fields "name" and "group": no first folder, "group" second, "name" names the file.
    dialog.CheckBox(CViewClipSetDlg::kUseFolder1Id)->click();
    // The example path is shown with backslashes, although the files are looked up with forward
    // slashes below.
    EXPECT_EQ(dialog.GetDlgItemText(CViewClipSetDlg::kExampleId).toStdString(), out.toStdString() + "\\g\\a.tif");
    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunMeshImageBatch(view_, dialog.Settings()), 2);
    EXPECT_EQ(FilesUnder(out), (QStringList {"g/a.tfw", "g/a.tif", "g/b.tfw", "g/b.tif"}));
    // A name joined straight to the chosen folder would land here, one level up; joined below g it
    // would show in the list checked before.
    EXPECT_FALSE(QFile::exists(Path("evil.tif")));
    // Each image covers its polygon's bounds as ogrinfo gives them, within a pixel.
    const QString bounds = ToolText("ogrinfo", {"-al", "-geom=SUMMARY", QString::fromStdString(shp)});
    EXPECT_TRUE(bounds.contains("Extent: (0.000000, 10.000000) - (60.000000, 30.000000)")) << bounds.toStdString();
    // Polygon "b" is the second square, so its picture starts at x = 20 and ends at 40.
    for (const auto& [file, left] : {std::pair {"g/a.tif", 0.0}, std::pair {"g/b.tif", 20.0}}) {
        const QJsonObject info = QJsonDocument::fromJson(ToolText("gdalinfo", {"-json", out + "/" + file}).toUtf8())
                                     .object();
        const QJsonArray upper = info["cornerCoordinates"].toObject()["upperLeft"].toArray();
        const QJsonArray lower = info["cornerCoordinates"].toObject()["lowerRight"].toArray();
        const QJsonArray size = info["size"].toArray();
        // A polygon is 20 units wide, so dividing by the picture's width gives the ground size of
        // a pixel. A picture 200 pixels wide would allow a deviation of 0.1.
        const double pixel = 20.0 / size[0].toDouble();
        EXPECT_NEAR(upper[0].toDouble(), left, pixel) << file;
        EXPECT_NEAR(upper[1].toDouble(), 30.0, pixel) << file;
        EXPECT_NEAR(lower[0].toDouble(), left + 20.0, pixel) << file;
        EXPECT_NEAR(lower[1].toDouble(), 10.0, pixel) << file;
    }
}

TEST_F(MeshBatchTest, RefusalsComeInTheirOrder)
{
    const std::string shp = MakePolygons({"a"});
    // Both calls write the same cells.shp, and this one then removes its table, so the two
    // variables hold the same path. The cases of the loop therefore run without a .dbf as well,
    // and their single messages show that those checks come before the one for the table.
    const std::string noTable = MakePolygons({"a"}, false);
    const QString out = Path("refused");
    // Each change spoils exactly one setting of otherwise complete ones. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers in a static table.
    static const struct {
        const char* name;
        void (*change)(ViewClipSettings&);
        const char* message;
    } cases[] = {
        {"no_shape_file", [](ViewClipSettings& s) { s.ShapeFilePath.clear(); }, "Shapeファイルを指定ください。"},
        {"no_folder", [](ViewClipSettings& s) { s.OutputFolder.clear(); }, "保存先フォルターを指定ください。"},
        {"no_name_field", [](ViewClipSettings& s) { s.NameFieldIndex = -1; }, "保存先ファイル名を指定ください。"},
        {"shape_file_missing", [](ViewClipSettings& s) { s.ShapeFilePath += ".missing"; },
         "指定のShapeファイルは開くことができません。"},
    };
    for (const auto& c : cases) {
        ViewClipSettings settings = Settings(shp, out);
        c.change(settings);
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_EQ(RunMeshImageBatch(view_, settings), 0) << c.name;
        // The whole list is compared, so a refusal must stop the batch at once instead of adding
        // further messages.
        EXPECT_EQ(boxes.Texts(), QStringList {QString::fromUtf8(c.message)}) << c.name;
    }
    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunMeshImageBatch(view_, Settings(noTable, out)), 0);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().contains(".dbf"));
    // A refused batch must not even create the output folder.
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(MeshBatchTest, APolylineFileIsRefused)
{
    const QString json = Path("line.geojson");
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":\"a\"},"
               "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[10,10]]}}]}");
    file.close();
    // The file opens and has a table with a name field, so its geometry type is what is left to
    // refuse.
    ToolText("ogr2ogr", {"-f", "ESRI Shapefile", Path("line.shp"), json});
    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunMeshImageBatch(view_, Settings(Path("line.shp").toStdString(), Path("o"))), 0);
    EXPECT_EQ(boxes.Texts(), QStringList {QString::fromUtf8("指定のShapeファイル型はポリゴンが必要です。")});
}

} // namespace

namespace {

// A background with a fixed range of scales, 250 to 100000, that answers level 5 for every scale.
// The constant level makes it easy to see whether the slider was moved to the answer.
class ScaleBackground : public legendtest::GridBackground {
public:
    ScaleBackground() : GridBackground(30) {}
    int GetMinScale() override { return 250; }
    int GetMaxScale() override { return 100000; }
    int FitLevelToScale(double) override { return 5; }
};

using ScaleCommandTest = mapviewtest::MapViewFixture;

TEST_F(ScaleCommandTest, RangeChecksBeforeTheScaleChanges)
{
    // A negative value is a marker, not a scale: the test replaces it by the current scale plus a
    // quarter. The two limits are tried on both sides, 249 being refused and 250 accepted, and a
    // null message means that no box may appear.
    static const struct {
        const char* name;
        bool background;
        double value;
        const char* message; // nullptr: none
        bool changes;
    } cases[] = {
        {"below_one_is_refused", false, 0.5, "最小スケール範囲を超えるため、設定中止になります", false},
        {"the_same_integer_does_nothing", false, -1, nullptr, false},
        {"below_the_finest_level_is_refused", true, 249, "最大/最小スケール範囲を超えるため、設定中止になります",
         false},
        {"the_finest_level_is_accepted", true, 250, nullptr, true},
        {"without_a_background_any_value_above_one", false, 2, nullptr, true},
        {"a_background_without_levels_takes_any_value", true, 3, nullptr, true},
    };
    for (const auto& c : cases) {
        host_.legend.ClearLayers();
        // One case uses the plain GridBackground, which does not define the range from 250, so
        // that a scale of 3 has to pass although a background is present.
        const bool levels = std::string(c.name) != "a_background_without_levels_takes_any_value";
        if (c.background) {
            if (levels)
                factory_.RegisterDefinedLayer(30, [](int) { return std::make_unique<ScaleBackground>(); });
            else
                factory_.RegisterDefinedLayer(30, [](int) { return std::make_unique<legendtest::GridBackground>(30); });
            ASSERT_TRUE(host_.legend.SetDefinedLayer(30, 135.5, 35.25)) << c.name;
        }
        // Set again for each case, after the background is in place, so that every case starts
        // from the same extent without a coordinate system.
        view_.ProjModel = -1;
        view_.Proj4.clear();
        view_.SetWorldRect(0, 100, 200, 0);
        host_.slider.setRange(1, 10);
        host_.slider.setValue(1);
        // Scale is recomputed from the extent just set, so `before` does not carry over the scale
        // applied by the previous case.
        view_.Scale = view_.ComputeScale(view_.GetWindowDC());
        const double before = view_.Scale;
        platform::testing::ScriptedMessageBoxes boxes;
        view_.ApplyScale(c.value < 0 ? before + 0.25 : c.value);
        EXPECT_EQ(boxes.Texts(), c.message ? QStringList {QString::fromUtf8(c.message)} : QStringList {}) << c.name;
        if (c.changes) {
            // Compared within one percent, so asking for 250 may give anything from 247.5 to
            // 252.5.
            EXPECT_NEAR(view_.Scale, c.value, c.value * 0.01) << c.name;
            if (c.background && levels) {
                // The slider was put at 1 above, so 5 can only come from FitLevelToScale.
                EXPECT_EQ(host_.slider.value(), 5) << c.name << ": the trackbar follows the level";
            }
        } else {
            EXPECT_DOUBLE_EQ(view_.Scale, before) << c.name;
        }
    }
}

TEST_F(ScaleCommandTest, MovieReceiverBatchAndPrintAreEnabled)
{
    static const struct {
        const char* name;
        UINT id;
        bool enabled;
    } cases[] = {
        {"route_movie", 62043, true},
        {"gps_receiver", 62118, true},
        {"batch", 62144, true},
        {"print", 57607, true},
    };
    for (const auto& c : cases) {
        // Only the update handler is asked; none of these commands is run.
        platform::CmdUI ui(c.id);
        view_.OnUpdateMapCommand(ui);
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.name;
    }
}

TEST_F(ScaleCommandTest, ScreenCopyPutsTheShownPictureOnTheClipboard)
{
    AddBox(0, 100, 200, 0, Qt::darkGreen);
    view_.RedrawNow();
    // The copy takes the shown picture, so the box is first drawn into the back buffer and then
    // brought to the window through the output context. The pixel tested is the middle of the 200
    // by 100 view.
    view_.SetOutputDC(view_.GetWindowDC());
    view_.BlitBuffer();
    view_.OnEditCopy();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), QSize(200, 100));
    EXPECT_EQ(copied.pixelColor(100, 50), QColor(Qt::darkGreen));
}

} // namespace
