// The world elevation tile layers: tile names and keys, tiles made by
// gdal_translate drawn at their places (also across 180 degrees), the ECW
// default of ALOS, and the Shape exports under ogrinfo.
#include "viewer/datasets/layers/world_dem_layers.h"

#include "viewer/datasets/layers/tests/layer_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

namespace {

using layertest::MeshColour;

class WorldDemLayerTest : public layertest::LayerTest {
protected:
    // Web Mercator x and y of a point (the layers' own projection).
    static void Merc(double lon, double lat, double* x, double* y)
    {
        *x = lon;
        *y = lat;
        CImageObj::LonLatToProj("+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 "
                                "+units=m +nadgrids=@null +no_defs",
                                x, y);
    }
};

TEST_F(WorldDemLayerTest, TileNamesKeysAndBounds)
{
    // Note the argument orders used below: GetMeshGroupKey takes latitude first for ALOS and SRTM
    // but longitude first for ETOPO1, while GetMeshKeyAt takes x first for each of them.
    CAlos30mDem alos;
    CSrtm90mDem srtm;
    CEtopo1Dem etopo;
    static const struct {
        double lat, lon;
        const char* tile;
        const char* group;
    } names[] = {
        {35.6, 139.7, "N035E139", "N035E135_N040E140"},
        {-0.5, -71.5, "S001W072", "S005W075_N000W070"},
    };
    // A tile is named by its south-west corner, so rounding goes down, not towards zero: -0.5,
    // -71.5 belongs to S001W072, and to the five-degree group that starts at S005W075.
    for (const auto& c : names) {
        SCOPED_TRACE(c.tile);
        EXPECT_EQ(alos.GetMeshGroupKey(c.lat, c.lon), c.tile);
        EXPECT_EQ(CAlos30mDem::GetGroupName(c.lat, c.lon), c.group);
        EXPECT_EQ(alos.GetMeshKeyAt(c.lon, c.lat), c.tile);
    }
    alos.SelectMesh("S001W072");
    EXPECT_EQ(alos.MeshLeft, -72);
    EXPECT_EQ(alos.MeshTop, 0);
    EXPECT_EQ(alos.MeshRight, -71);
    EXPECT_EQ(alos.MeshBottom, -1);
    EXPECT_EQ(alos.TilePath(35.6, 139.7), (mapData_ + "/ALOS/N035E135_N040E140/N035E139.ecw").toStdString());

    // Column 64 starts at 5 x 64 - 185 = 135 east. Rows count down from 60 north, so row 5 has its
    // south edge at 60 - 25 = 35.
    EXPECT_EQ(srtm.GetMeshGroupKey(35.6, 139.7), "64_05");
    EXPECT_EQ(srtm.GetMeshKeyAt(139.7, 35.6), "64_05");
    double left = 0, top = 0, right = 0, bottom = 0;
    srtm.GetMeshBounds("64_05", &left, &top, &right, &bottom);
    EXPECT_EQ(left, 135);
    EXPECT_EQ(right, 140);
    EXPECT_EQ(bottom, 35);
    EXPECT_EQ(top, 40);
    // Just west and south of the origin: column 36 spans -5 to 0 and row 13 spans -5 to 0.
    EXPECT_EQ(srtm.GetMeshGroupKey(-0.5, -0.5), "36_13");

    // ETOPO1 counts its rows from 90 north, so the same place is row 11: 90 - 55 = 35.
    EXPECT_EQ(etopo.GetMeshGroupKey(139.7, 35.6), "64_11");
    double x = 0, y = 0;
    Merc(139.7, 35.6, &x, &y);
    EXPECT_EQ(etopo.GetMeshKeyAt(x, y), "64_11");
    // Past the meridian the key is that of the file.
    Merc(-177.5, 35.6, &x, &y);
    // One world width is added, which puts the point at 182.5 east. That is column 73 before
    // wrapping and column 1 after it.
    EXPECT_EQ(etopo.GetMeshKeyAt(x + 2 * 20037508.342789244, y), "01_11");
    etopo.GetMeshBounds("64_11", &left, &top, &right, &bottom);
    double west = 0, north = 0, east = 0, south = 0;
    Merc(135, 40, &west, &north);
    Merc(140, 35, &east, &south);
    EXPECT_NEAR(left, west, 1e-6);
    EXPECT_NEAR(top, north, 1e-6);
    EXPECT_NEAR(right, east, 1e-6);
    EXPECT_NEAR(bottom, south, 1e-6);
    EXPECT_EQ(etopo.EPSG, 3857);
    EXPECT_EQ(srtm.EPSG, 4326);
    EXPECT_EQ(alos.WrapAround, 1);

    // Has to be written before the next layer is built, since the constructor reads it.
    WriteIni("[ALOS30M段彩標高図]\nEPSGCode=3857\n");
    CAlos30mDem mercator;
    EXPECT_EQ(mercator.ProjModel, 1);
    EXPECT_EQ(mercator.ProjName, "WGS 84 / Pseudo-Mercator");
    mercator.SelectMesh("N035E139");
    Merc(139, 36, &west, &north);
    Merc(140, 35, &east, &south);
    EXPECT_NEAR(mercator.MeshLeft, west, 1e-6);
    EXPECT_NEAR(mercator.MeshTop, north, 1e-6);
    EXPECT_NEAR(mercator.MeshRight, east, 1e-6);
    EXPECT_NEAR(mercator.MeshBottom, south, 1e-6);
    EXPECT_EQ(mercator.GetMeshKeyAt((west + east) / 2, (north + south) / 2), "N035E139");
    EXPECT_NEAR(mercator.WorldMaxX, 20037508.342789244, 1e-3);

    // SRTM in Mercator wraps the world by its metres, not by degrees.
    WriteIni("[SRTM90M段彩標高図]\nEPSGCode=3857\n");
    CSrtm90mDem srtmMercator;
    EXPECT_EQ(srtmMercator.ProjModel, 1);
    EXPECT_NEAR(srtmMercator.WorldMinX, -20037508.342789244, 1e-3);
    // The rectangle is still that of N035E139, whose middle falls inside the five-degree tile from
    // 135 to 140.
    EXPECT_EQ(srtmMercator.GetMeshKeyAt((west + east) / 2, (north + south) / 2), "64_05");
}

TEST_F(WorldDemLayerTest, SrtmTileLandsWhereGdalPutsIt)
{
    const QString tile = mapData_ + "/SRTM90MDEM/64_05.tif";
    ASSERT_TRUE(MakeImage(tile, "EPSG:4326", 135, 40, 140, 35, MeshColour(1), MeshColour(2), 60, 60));
    CSrtm90mDem layer;
    EXPECT_TRUE(messages_.filter("初期設定").isEmpty()) << messages_.join('\n').toStdString();
    EXPECT_EQ(layer.ImageWidth, 60);
    // 60 pixels over 5 degrees; this also proves that the size came from the file and not from the
    // built-in 1200 per degree.
    EXPECT_DOUBLE_EQ(layer.PixelsPerUnitX, 12);
    // 133..142 E over 34..40 N: three columns, two rows; one tile present.
    Show(layer, 133, 40, 142, 34);
    EXPECT_EQ(layer.Draw(&canvas_), 1);
    // One point on each side of 137.5, the middle of the tile, so both colours are checked.
    for (const auto& [lon, lat] : {std::pair {136.0, 37.5}, {139.0, 37.5}}) {
        QRgb expected = 0;
        ASSERT_TRUE(ColourByGdal(tile, lon, lat, 5.0 / 60, &expected));
        EXPECT_EQ(PixelAt(lon, lat), expected) << lon;
    }
    // Column 63, column 65 and row 06 have no file, and each must come out white.
    EXPECT_EQ(PixelAt(134.0, 37.5), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(141.0, 37.5), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(137.5, 34.5), 0xFFFFFFu);

    // Missing default tile: told once, the built-in density kept.
    QFile::remove(tile);
    messages_.clear();
    // The density can only be seen on a new layer, because the default tile is read in the
    // constructor.
    CSrtm90mDem bare;
    EXPECT_EQ(messages_.filter("初期設定のファイル").size(), 1);
    EXPECT_DOUBLE_EQ(bare.PixelsPerUnitX, 1200);
}

TEST_F(WorldDemLayerTest, EtopoViewAcrossTheMeridianDrawsBothSides)
{
    const double world = 20037508.342789244;
    // Tile 72 is 175..180 E, tile 01 180..175 W, both 35..40 N.
    double left = 0, top = 0, right = world, bottom = 0, unused = 0;
    // The right edge is not taken from Merc: 180 degrees may come back as the negative end of the
    // world, so right keeps its preset value and only the bottom is read from that call.
    Merc(175, 40, &left, &top);
    Merc(180, 35, &unused, &bottom);
    ASSERT_TRUE(MakeImage(mapData_ + "/ETOPO1/72_11.tif", "EPSG:3857", left, top, right, bottom, MeshColour(3),
                          MeshColour(4), 50, 50));
    ASSERT_TRUE(MakeImage(mapData_ + "/ETOPO1/01_11.tif", "EPSG:3857", -world, top, -world + (right - left), bottom,
                          MeshColour(5), MeshColour(6), 50, 50));
    CEtopo1Dem layer;
    // 170 E to 190 E, rows 35..40 N only.
    double viewLeft = 0, viewRight = 0, viewTop = 0, viewBottom = 0;
    Merc(170, 0, &viewLeft, &unused);
    Merc(-170, 0, &viewRight, &unused);
    // Longitude -170 lies at the far left of the world. One world width more makes it 190 east, so
    // the view runs on without a break.
    viewRight += 2 * world;
    // By the 1.5 aspect the half height would be about 742 km. The tile row is only about 351 km
    // high from its middle, so that smaller value wins, less one metre to keep the view off the
    // neighbouring rows.
    const double middle = (top + bottom) / 2, half = (viewRight - viewLeft) / 1.5 / 2;
    viewTop = middle + std::min(half, (top - bottom) / 2 - 1);
    viewBottom = middle - std::min(half, (top - bottom) / 2 - 1);
    Show(layer, viewLeft, viewTop, viewRight, viewBottom);
    EXPECT_EQ(layer.Draw(&canvas_), 2);
    const double y = middle;
    double inside72 = 0, inside01 = 0;
    Merc(177.5, 0, &inside72, &unused);
    Merc(-177.5, 0, &inside01, &unused);
    // The point must be moved by the same world width as the view, or it would lie outside it.
    inside01 += 2 * world;
    EXPECT_NE(PixelAt(inside72, y), 0xFFFFFFu);
    EXPECT_NE(PixelAt(inside01, y), 0xFFFFFFu);
    // The left half of 01 (180..182.5) has its own left colour, east of 72's right colour.
    EXPECT_EQ(PixelAt(world + (right - left) * 0.25, y), MeshColour(5) & 0xFFFFFF);
    // The two points lie a quarter tile either side of the meridian, at 178.75 and 181.25 degrees.
    // The right half of 72 and the left half of 01 must meet there.
    EXPECT_EQ(PixelAt(world - (right - left) * 0.25, y), MeshColour(4) & 0xFFFFFF);
    double missing = 0;
    Merc(172.5, 0, &missing, &unused);
    EXPECT_EQ(PixelAt(missing, y), 0xFFFFFFu) << "71_11 is missing";
}

TEST_F(WorldDemLayerTest, AlosEcwTilesAreToldOnceAndGeoTiffTilesDraw)
{
    const QString group = mapData_ + "/ALOS/N035E135_N040E140";
    QDir().mkpath(group);
    QFile ecw(group + "/N035E139.ecw");
    ASSERT_TRUE(ecw.open(QIODevice::WriteOnly));
    // The content does not matter: the layer goes by the file type and the presence of the file.
    ecw.write("not decodable here");
    ecw.close();

    CAlos30mDem layer;
    // Exactly one message, saying that the file cannot be read and naming the FileType key. It
    // must not say that the file is missing, since the user can see it in the folder.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains("読めません")) << messages_[0].toStdString();
    EXPECT_FALSE(messages_[0].contains("ありません"));
    EXPECT_TRUE(messages_[0].contains("FileType"));

    QStatusBar bar;
    canvas_.StatusBar = &bar;
    Show(layer, 139.1, 35.9, 139.9, 35.1);
    int told = 0;
    for (int redraw = 0; redraw < 3; ++redraw) {
        // Cleared before each redraw, so a text found afterwards was put there by that very Draw.
        // Three redraws may produce one text in total.
        bar.clearMessage();
        canvas_.ClearBackBuffer();
        EXPECT_EQ(layer.Draw(&canvas_), 0);
        told += bar.currentMessage().isEmpty() ? 0 : 1;
        if (redraw == 0) {
            // The layer's name is part of the GeoTIFF hint that the status text carries.
            EXPECT_TRUE(bar.currentMessage().contains("ALOS30M段彩標高図")) << bar.currentMessage().toStdString();
        }
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(PixelAt(139.5, 35.5), 0xFFFFFFu);
    // The bar is a local object, so the canvas must let go of it before the test ends.
    canvas_.StatusBar = nullptr;

    // The changed file type applies to the layer built below; the one above keeps ecw.
    WriteIni("[ALOS30M段彩標高図]\nFileType=tif\n");
    const QString tile = group + "/N035E139.tif";
    ASSERT_TRUE(MakeImage(tile, "EPSG:4326", 139, 36, 140, 35, MeshColour(7), MeshColour(8), 40, 40));
    messages_.clear();
    CAlos30mDem tiff;
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    EXPECT_DOUBLE_EQ(tiff.PixelsPerUnitX, 40);
    Show(tiff, 139.1, 35.9, 139.9, 35.1);
    EXPECT_EQ(tiff.Draw(&canvas_), 1);
    QRgb expected = 0;
    ASSERT_TRUE(ColourByGdal(tile, 139.3, 35.5, 1.0 / 40, &expected));
    EXPECT_EQ(PixelAt(139.3, 35.5), expected);
}

QString Ogr(const QStringList& args)
{
    bool ok = false;
    return testtools::RunCapture("ogrinfo", args, &ok);
}

TEST_F(WorldDemLayerTest, WholeWorldExportsUnderOgrinfo)
{
    CAlos30mDem alos;
    CSrtm90mDem srtm;
    CEtopo1Dem etopo;
    // The counts are rows times columns: 170 x 360 = 61200, 23 x 72 = 1656 and 34 x 72 = 2448, the
    // last without the two polar rows. The patterns list the fields in the order in which they
    // must stand in the table.
    static const struct {
        const char* name;
        int count;
        const char* fields;
    } cases[] = {
        {"alos", 61200, "No: Integer(64)? \\(10\\.0\\).*PathCode: String \\(20\\.0\\).*MeshCode: String \\(10\\.0\\)"},
        {"srtm", 1656, "MeshCode: String \\(10\\.0\\).*No: Integer(64)? \\(10\\.0\\)"},
        {"etopo", 2448, "MeshCode: String \\(10\\.0\\).*MeshNo: Integer(64)? \\(10\\.0\\)"},
    };
    // Must stay in the order of the cases, as both are walked with one index.
    CWorldDemLayer* layers[] = {&alos, &srtm, &etopo};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString shp = dir_.filePath(QString(cases[i].name) + ".shp");
        EXPECT_EQ(layers[i]->WriteAllTiles(shp.toStdString()), cases[i].count);
        const QString summary = Ogr({"-ro", "-so", "-al", shp});
        EXPECT_TRUE(summary.contains(QString("Feature Count: %1").arg(cases[i].count))) << summary.toStdString();
        // The fields stand on separate lines of the summary, so the dot has to match line ends
        // too.
        EXPECT_TRUE(summary.contains(QRegularExpression(cases[i].fields, QRegularExpression::DotMatchesEverythingOption)))
            << summary.toStdString();
    }
    const QString tokyo = Ogr({"-ro", "-al", "-where", "MeshCode='N035E139'", dir_.filePath("alos.shp")});
    EXPECT_TRUE(tokyo.contains("PathCode (String) = N035E135_N040E140")) << tokyo.toStdString();
    EXPECT_TRUE(tokyo.contains("POLYGON ((139 36,140 36,140 35,139 35,139 36))")) << tokyo.toStdString();
    const QString srtmTokyo = Ogr({"-ro", "-al", "-where", "MeshCode='64_05'", dir_.filePath("srtm.shp")});
    // Numbers run along the rows from zero: 72 x (5 - 1) + 64 - 1 = 351.
    EXPECT_TRUE(srtmTokyo.contains("No (Integer") && srtmTokyo.contains("= 351")) << srtmTokyo.toStdString();
    EXPECT_TRUE(srtmTokyo.contains("POLYGON ((135 40,140 40,140 35,135 35,135 40))")) << srtmTokyo.toStdString();
    // The export itself narrows the rows from 1..36 to 2..35, and the layer is left that way.
    EXPECT_EQ(etopo.MinRow, 2);
    EXPECT_EQ(etopo.MaxRow, 35);
}

TEST_F(WorldDemLayerTest, ViewExportsTheWalkedTilesAndReportsAFailedWrite)
{
    CSrtm90mDem layer;
    // Columns 63..65, rows 05 and 06.
    Show(layer, 133, 39.5, 142, 34.5);
    const QString shp = dir_.filePath("view.shp");
    EXPECT_EQ(layer.WriteViewTiles(shp.toStdString()), 6);
    const QString summary = Ogr({"-ro", "-so", "-al", shp});
    // The view export declares the code 255 wide, unlike the 10 of the whole-world export.
    EXPECT_TRUE(summary.contains(QRegularExpression("MeshCode: String \\(255\\.0\\)"))) << summary.toStdString();

    // Through the command: the chosen name cannot be written (its table's
    // name is taken by a folder), so the failure is told and no set is left.
    const QString blocked = dir_.filePath("blocked.shp");
    // The inner folder keeps blocked.dbf from being removed as an empty folder.
    QDir().mkpath(dir_.filePath("blocked.dbf/inside"));
    // Answers the file dialog that the next command opens. It must be called before the command,
    // which blocks while the dialog is up; the timer then fires in the dialog's own event loop.
    // The path is captured by value because this call has long returned by then.
    const auto choose = [](const QString& path) {
        QTimer::singleShot(0, [path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(path);
            // QFileDialog's accept is protected, so it is reached by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    messages_.clear();
    choose(blocked);
    layer.WriteViewMeshShape();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains("作成できませんでした")) << messages_[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(blocked));

    messages_.clear();
    choose(dir_.filePath("done.shp"));
    layer.WriteViewMeshShape();
    // Comparing the whole list shows that success is told once and nothing else is said.
    EXPECT_EQ(messages_, QStringList {"作成が完了しました"});
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("done.shp")));
}

} // namespace
