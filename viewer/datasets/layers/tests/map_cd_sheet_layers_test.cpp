// The map-CD sheet layers: keys and their squares, zone choice checked
// against projinfo and cs2cs, sheets made by gdal_translate drawn where
// gdal_translate -projwin puts them, and the view-sheet export under ogrinfo.
#include "viewer/datasets/layers/map_cd_sheet_layers.h"

#include "viewer/datasets/layers/tests/layer_fixture.h"

#include <QProcess>
#include <QRegularExpression>

#include <memory>

namespace {

using layertest::MeshColour;

// These tests cover six sheet layers: UTM, plane rectangular and geographic, each at three sheet
// sizes. They follow one chain: a point gives a key, the key gives a square and a file path, and
// Draw or WriteViewSheets walks the squares in view. Expected values come from fixed tables or
// from outside tools such as projinfo, cs2cs, gdal_translate and ogrinfo, not from the layers
// themselves. A layer picks its zone, projection and densities while being constructed, so each
// ini section is written first.
class MapCdSheetLayerTest : public layertest::LayerTest {};

TEST_F(MapCdSheetLayerTest, ProjectedKeysReadBackToTheSquareOfThePoint)
{
    GSI200CDKM utm200;
    GSI50CDKM utm50;
    GSI25CDKM utm25;
    GSI200CDKS plane200;
    GSI50CDKS plane50;
    GSI25CDKS plane25;
    // A key is the system and zone followed by signed column and row, in units of 100 km (two
    // digits) or 10 km (three). The 1:50,000 squares are 20 km wide and use even numbers: x 395000
    // gives 39, lowered to 38, so the square is 380000 to 400000. Negatives round down: -8300
    // gives m01 at 10 km and m002 at 20 km.
    static const struct {
        const char* name;
        CMapCdSheetLayer* layer;
        double x, y;
        const char* key;
        double left, bottom, right, top;
    } cases[] = {
        {"utm 100 km", &utm200, 395000, 3946000, "u54p03p39", 300000, 3900000, 400000, 4000000},
        {"utm 1:50,000", &utm50, 395000, 3946000, "u54p038p394", 380000, 3940000, 400000, 3960000},
        {"utm 10 km", &utm25, 395000, 3946000, "u54p039p394", 390000, 3940000, 400000, 3950000},
        {"plane 100 km", &plane200, -8300, -37900, "p09m01m01", -100000, -100000, 0, 0},
        {"plane 1:50,000", &plane50, -8300, -37900, "p09m002m004", -20000, -40000, 0, -20000},
        {"plane 10 km", &plane25, -8300, -37900, "p09m001m004", -10000, -40000, 0, -30000},
        {"negative boundary goes east", &plane200, -100000, 5, "p09m01p00", -100000, 0, 0, 100000},
        {"positive boundary goes east", &plane50, 20000, 40000, "p09p002p004", 20000, 40000, 40000, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.layer->GetMeshKeyAt(c.x, c.y), c.key);
        double left = 0, top = 0, right = 0, bottom = 0;
        EXPECT_TRUE(c.layer->GetMeshBounds(c.key, &left, &top, &right, &bottom));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(bottom, c.bottom);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(top, c.top);
        // Squares are half open: the left and bottom edges belong to them, the right and top edges
        // to the neighbours.
        EXPECT_TRUE(left <= c.x && c.x < right && bottom <= c.y && c.y < top);
    }
    // The 10 km key the 1:200,000 layer answers but does not use.
    EXPECT_EQ(utm200.GetMeshKey(395000, 3946000), "u54p039p394");

    // A key of no readable length: the zone follows, the square stays.
    utm50.SelectMesh("u54p038p394");
    EXPECT_TRUE(utm50.SelectMesh("u53p038p39"));
    EXPECT_EQ(utm50.ProjZone, 53);
    EXPECT_EQ(utm50.MeshLeft, 380000);
    EXPECT_EQ(utm50.MeshTop, 3960000);
}

TEST_F(MapCdSheetLayerTest, GeographicKeysBoundsAndDensities)
{
    // Only the 1:25,000 geographic layer gets a size from the ini; the other two show their
    // built-in densities below.
    WriteIni("[25000緯度経度地形図CD]\nImageWidth=4000\nImageHeight=3000\n");
    GSI200CDKC k200;
    GSI50CDKC k50;
    GSI25CDKC k25;
    const double lon = 139.7413544, lat = 35.658099;
    EXPECT_EQ(k200.GetMeshKeyAt(lon, lat), "5339");
    // The argument order differs: GetMeshGroupKey and SheetPath take latitude first, GetMeshKeyAt
    // takes x, the longitude, first.
    EXPECT_EQ(k200.GetMeshGroupKey(lat, lon), "5339");
    // The point lies in 533935 at 1:25,000. A 1:50,000 sheet covers two by two of those and is
    // named by the even south-west one, so row 3 becomes 2 and column 5 becomes 4.
    EXPECT_EQ(k50.GetMeshKeyAt(lon, lat), "533924");
    EXPECT_EQ(k25.GetMeshKeyAt(lon, lat), "533935");
    EXPECT_EQ(k200.MeshCode, "5339");
    EXPECT_EQ(k50.MeshCode, "533924");
    EXPECT_EQ(k50.SheetPath(lat, lon), (mapData_ + "/GSICD50KC/5339/533924.tif").toStdString());
    // The 1:200,000 sheet lies directly in the layer's folder; the smaller sheets sit in a
    // subfolder named by the four-digit code.
    EXPECT_EQ(k200.SheetPath(lat, lon), (mapData_ + "/GSICD20KC/5339.tif").toStdString());
    // Just below 36 N: within 1e-8 of the boundary but not within 1e-9.
    EXPECT_EQ(k200.GetMeshKeyAt(139.5, 36 - 3e-9), "5339");
    // The tolerances differ: here 3e-9 below the boundary already counts as 36 N, giving 54 with
    // row 0, and 0.5 x 8 gives column 4. The 1:200,000 layer above stays in 5339.
    EXPECT_EQ(k25.GetMeshKeyAt(139.5, 36 - 3e-9), "543904");
    // Odd second-level digits never name a 1:50,000 sheet.
    EXPECT_EQ(k50.GetMeshKeyAt(139.9, 35.6), "533926") << "a point of 533937";

    double left = 0, top = 0, right = 0, bottom = 0;
    k200.GetMeshBounds("5339", &left, &top, &right, &bottom);
    EXPECT_DOUBLE_EQ(left, 139);
    EXPECT_DOUBLE_EQ(bottom, 35.333333333333336);
    EXPECT_DOUBLE_EQ(right, 140);
    EXPECT_DOUBLE_EQ(top, 36);
    // Makes 533935 current, with its left edge at 139 + 5/8 = 139.625, so that the later check can
    // show that asking for another key's bounds does not move it.
    k50.SelectMesh("533935");
    k50.GetMeshBounds("533924", &left, &top, &right, &bottom);
    EXPECT_DOUBLE_EQ(left, 139.5);
    EXPECT_DOUBLE_EQ(bottom, 35.5);
    EXPECT_DOUBLE_EQ(right, 139.75);
    EXPECT_DOUBLE_EQ(top, 35.666666666666664);
    EXPECT_TRUE(left <= lon && lon < right && bottom <= lat && lat < top);
    EXPECT_DOUBLE_EQ(k50.MeshLeft, 139.625) << "geographic bounds leave the current sheet";

    EXPECT_DOUBLE_EQ(k200.PixelsPerUnitX, 4400);
    EXPECT_DOUBLE_EQ(k200.PixelsPerUnitY, 5550);
    EXPECT_DOUBLE_EQ(k50.PixelsPerUnitX, 17200);
    EXPECT_DOUBLE_EQ(k50.PixelsPerUnitY, 22200);
    // 4000 pixels over 1/8 degree give 32000 per degree, and 3000 over 1/12 degree give 36000.
    EXPECT_DOUBLE_EQ(k25.PixelsPerUnitX, 32000);
    EXPECT_DOUBLE_EQ(k25.PixelsPerUnitY, 36000);
    GSI25CDKM utm25;
    // Projected layers count pixels per metre: 0.4 is 2.5 m to a pixel.
    EXPECT_DOUBLE_EQ(utm25.PixelsPerUnitX, 0.4);
    EXPECT_EQ(k200.MinScale, 8);
    EXPECT_EQ(utm25.MinScale, 1);
}

TEST_F(MapCdSheetLayerTest, ZoneIsChosenOnceFromTheCentre)
{
    // A zone is six degrees wide and owns its western meridian: 138 / 6 + 31 = 54, while 137.9999
    // still falls in 53. For zones 52 to 54 the code is 3046 plus the zone, and zone 56 yields -1.
    static const struct {
        const char* name;
        const char* section;
        int zone;
        int epsg;
    } cases[] = {
        {"built-in centre", "", 54, 3100},
        {"zone meridian belongs east", "ViewCenterX=138.0\nViewCenterY=36.0\n", 54, 3100},
        {"just west of it", "ViewCenterX=137.9999\nViewCenterY=36.0\n", 53, 3099},
        {"Kyushu", "ViewCenterX=130.5\nViewCenterY=33.0\n", 52, 3098},
        {"section code wins", "ViewCenterX=130.5\nViewCenterY=33.0\nEPSGCode=6690\n", 52, 6690},
        {"east of 150 has no code", "ViewCenterX=151.0\nViewCenterY=36.0\n", 56, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(std::string("[5万UTM地形図CD]\n") + c.section);
        GSI50CDKM layer;
        EXPECT_EQ(layer.ProjZone, c.zone);
        EXPECT_EQ(layer.EPSG, c.epsg);
        // An EPSGCode in the section replaces only the code; the PROJ string and the keys still
        // follow the zone found from the centre.
        EXPECT_EQ(layer.Proj4, "+proj=utm +zone=" + std::to_string(c.zone) + " +ellps=GRS80 +units=m +no_defs");
        EXPECT_EQ(layer.MeshCode.substr(0, 3), "u" + std::to_string(c.zone));
    }
    WriteIni("[5万UTM地形図CD]\nViewCenterX=130.5\nViewCenterY=33.0\n");
    GSI50CDKM kyushu;
    // LonLatToProj converts in place: longitude and latitude go in, easting and northing come out.
    double x = 130.5, y = 33.0;
    ASSERT_TRUE(CImageObj::LonLatToProj("+proj=utm +zone=52 +ellps=GRS80 +units=m +no_defs", &x, &y));
    EXPECT_EQ(kyushu.MeshCode, kyushu.GetMeshKeyAt(x, y));
    // The left and top bounds are the corner 122 E, 46 N projected in the layer's own zone, so
    // they change with the zone.
    double west = 122, north = 46;
    CImageObj::LonLatToProj(kyushu.Proj4.c_str(), &west, &north);
    EXPECT_DOUBLE_EQ(kyushu.BoundsLeft, west);
    EXPECT_DOUBLE_EQ(kyushu.BoundsTop, north);

    // A plane centre in no zone box is refused; the built-in zone 9 stays.
    WriteIni("[5万平面直角地形図CD]\nViewCenterX=100.0\nViewCenterY=10.0\n");
    // Cleared so that the single message counted below is the one raised while this layer is
    // constructed.
    messages_.clear();
    GSI50CDKS plane;
    EXPECT_EQ(plane.ProjZone, 9);
    EXPECT_EQ(plane.EPSG, 2451);
    EXPECT_NE(plane.Proj4.find("+lat_0=36.00000000 +lon_0=139.83333333"), std::string::npos) << plane.Proj4;
    // The centre falls back together with the zone; otherwise zone 9 would be paired with a point
    // far outside it.
    EXPECT_DOUBLE_EQ(plane.CentreX, 139.7413544);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains("平面直角座標系のどの系にも入りません")) << messages_[0].toStdString();
}

// The numbers of a +key=value in a PROJ string.
double ProjValue(const QString& proj, const QString& key)
{
    // The leading plus and the equals sign pin the whole key, so a short one such as k cannot
    // match inside another. -999 marks a key that is absent.
    const QRegularExpressionMatch match = QRegularExpression("\\+" + key + "=([-0-9.]+)").match(proj);
    return match.hasMatch() ? match.captured(1).toDouble() : -999;
}

bool Cs2cs(const QString& target, double lon, double lat, double* x, double* y)
{
    QProcess cs2cs;
    cs2cs.start("cs2cs", {"-f", "%.6f", "EPSG:6668", target});
    if (!cs2cs.waitForStarted())
        return false;
    // EPSG:6668 takes latitude before longitude, hence the swapped order.
    cs2cs.write(QString("%1 %2\n").arg(lat, 0, 'f', 12).arg(lon, 0, 'f', 12).toLatin1());
    // cs2cs reads until its input ends; without this it would keep waiting for more points and not
    // finish.
    cs2cs.closeWriteChannel();
    const bool ok = cs2cs.waitForFinished();
    const QStringList fields =
        QString(cs2cs.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // A usable answer begins with the two coordinates; anything shorter counts as a failure.
    if (!ok || fields.size() < 2)
        return false;
    *x = fields[0].toDouble();
    *y = fields[1].toDouble();
    return true;
}

TEST_F(MapCdSheetLayerTest, ProjectionsAgreeWithProjinfoAndCs2cs)
{
    GSI25CDKM utm;
    GSI25CDKS plane;
    const double lon = 139.7413544, lat = 35.658099;
    static const struct {
        const char* code;
        bool planeLayer;
    } cases[] = {{"EPSG:3100", false}, {"EPSG:2451", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The cast gives both branches the common base type, without which the conditional would
        // not compile.
        const CMapCdSheetLayer& layer = c.planeLayer ? static_cast<CMapCdSheetLayer&>(plane) : utm;
        bool ok = false;
        const QString theirs = testtools::RunCapture("projinfo", {"-o", "PROJ", "-q", c.code}, &ok);
        ASSERT_TRUE(ok) << "projinfo is needed";
        const QString ours = QString::fromStdString(layer.Proj4);
        EXPECT_EQ(layer.EPSG, QString(c.code).mid(5).toInt());
        EXPECT_TRUE(theirs.contains("+ellps=GRS80") && ours.contains("+ellps=GRS80"));
        if (c.planeLayer) {
            EXPECT_DOUBLE_EQ(ProjValue(theirs, "lat_0"), 36);
            // The layer writes its angles with eight decimals, so 139 degrees 50 minutes becomes
            // 139.83333333, about 3e-9 off.
            EXPECT_NEAR(ProjValue(ours, "lat_0"), ProjValue(theirs, "lat_0"), 1e-8);
            EXPECT_NEAR(ProjValue(ours, "lon_0"), ProjValue(theirs, "lon_0"), 1e-8);
            EXPECT_NEAR(ProjValue(ours, "k"), ProjValue(theirs, "k"), 1e-12);
        } else {
            EXPECT_EQ(ProjValue(ours, "zone"), ProjValue(theirs, "zone"));
        }
        double x = 0, y = 0, ourX = lon, ourY = lat;
        ASSERT_TRUE(Cs2cs(c.code, lon, lat, &x, &y));
        if (c.planeLayer)
            std::swap(x, y); // the survey system gives northing first
        // ourX and ourY hold the longitude and latitude up to this call and metres after it;
        // agreement within a millimetre is required.
        ASSERT_TRUE(CImageObj::LonLatToProj(layer.Proj4.c_str(), &ourX, &ourY));
        EXPECT_NEAR(ourX, x, 0.001);
        EXPECT_NEAR(ourY, y, 0.001);
    }
}

TEST_F(MapCdSheetLayerTest, UtmSheetsDrawWhereGdalPutsThemAndTheRestIsWhite)
{
    // Rows 3940-3960 and 3920-3940 km, columns 380-440 km of zone 54: three of
    // the six sheets, plus one east and one south of the view that must not be walked.
    struct Sheet {
        const char* group;
        const char* key;
        double left, bottom;
        bool inView;
    };
    // The group is the 100 km square that holds the sheet, so column 38 lies in p03 while 40, 42
    // and 44 lie in p04.
    const Sheet sheets[] = {
        {"u54p03p39", "u54p038p394", 380000, 3940000, true},
        {"u54p04p39", "u54p042p394", 420000, 3940000, true},
        {"u54p04p39", "u54p040p392", 400000, 3920000, true},
        {"u54p04p39", "u54p044p394", 440000, 3940000, false},
        {"u54p03p39", "u54p038p390", 380000, 3900000, false},
    };
    int n = 0;
    for (const Sheet& sheet : sheets) {
        const QString path = mapData_ + "/GSICD50KM/" + sheet.group + "/" + sheet.key + ".tif";
        // 100 pixels across 20 km make 200 m pixels, the size passed to ColourByGdal below. The
        // two halves differ in colour, so a mirrored or shifted sheet would show.
        ASSERT_TRUE(MakeImage(path, "EPSG:3100", sheet.left, sheet.bottom + 20000, sheet.left + 20000, sheet.bottom,
                              MeshColour(n), MeshColour(n + 10), 100, 100));
        ++n;
    }
    GSI50CDKM layer;
    Show(layer, 380000, 3960000, 440000, 3920000);
    EXPECT_EQ(canvas_.Proj4, layer.Proj4);
    // Draw counts only the sheets found: three of the six squares in view have a file.
    EXPECT_EQ(layer.Draw(&canvas_), 3);
    for (const Sheet& sheet : sheets) {
        if (!sheet.inView)
            continue;
        SCOPED_TRACE(sheet.key);
        const QString path = mapData_ + "/GSICD50KM/" + sheet.group + "/" + sheet.key + ".tif";
        // 0.2 and 0.8 fall in the left and right halves, well away from the seam at 0.5.
        for (double fx : {0.2, 0.8}) {
            const double x = sheet.left + fx * 20000, y = sheet.bottom + 10000;
            QRgb expected = 0;
            ASSERT_TRUE(ColourByGdal(path, x, y, 200, &expected));
            EXPECT_EQ(PixelAt(x, y), expected);
        }
    }
    // The centres of three squares without a file, which must be white and not the canvas
    // background.
    for (const auto& [x, y] : {std::pair {410000.0, 3950000.0}, {390000.0, 3930000.0}, {430000.0, 3930000.0}})
        EXPECT_EQ(PixelAt(x, y), 0xFFFFFFu) << x << " " << y;
    EXPECT_NE(layer.FileName.find("u54p04"), std::string::npos);

    // A view wholly outside the layer bounds draws and clears nothing.
    canvas_.ClearBackBuffer();
    Show(layer, 9000000, 9000000, 9060000, 8960000);
    EXPECT_EQ(layer.Draw(&canvas_), 0);
    // Still the background set by ClearBackBuffer, so the layer did not even paint its white
    // ground.
    EXPECT_EQ(canvas_.BackBuffer().pixel(240, 160) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
}

TEST_F(MapCdSheetLayerTest, GeographicViewOutsideTheAreaDrawsNothing)
{
    GSI200CDKC layer;
    // One view west of the area and one east of it; the buffer is cleared before each so that the
    // second cannot profit from the first.
    for (const auto& [left, right] : {std::pair {110.0, 121.0}, {155.0, 160.0}}) {
        canvas_.ClearBackBuffer();
        Show(layer, left, 36, right, 35);
        EXPECT_EQ(layer.Draw(&canvas_), 0);
        EXPECT_EQ(canvas_.BackBuffer().pixel(240, 160) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
    }
}

QString OgrSummary(const QString& shp)
{
    bool ok = false;
    // Opens the set read-only and prints just the summary, that is the feature count and the field
    // definitions, without the features.
    return testtools::RunCapture("ogrinfo", {"-ro", "-so", "-al", shp}, &ok);
}

TEST_F(MapCdSheetLayerTest, ViewSheetExportUnderOgrinfo)
{
    // In the first case both latitudes lie in row 53, from 35.333 to 36, and the longitudes touch
    // columns 39 and 40, hence two sheets.
    static const struct {
        const char* name;
        double left, top, right, bottom;
        int count;
    } cases[] = {
        // 139.5..140.2 over 35.6..35.9: columns 5339, 5340; one row.
        {"two sheets", 139.5, 35.9, 140.2, 35.6, 2},
        {"starts west of 120", 119.5, 35.9, 121.0, 35.6, 0},
        {"starts south of 20", 139.5, 20.2, 140.2, 19.5, 0},
    };
    GSI200CDKC layer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Show(layer, c.left, c.top, c.right, c.bottom);
        const QString shp = dir_.filePath(QString(c.name).replace(' ', '_') + ".shp");
        // A view that yields no sheets still makes a readable set with zero features; 0 is thus a
        // success, unlike -1.
        ASSERT_EQ(layer.WriteViewSheets(shp.toStdString()), c.count);
        const QString summary = OgrSummary(shp);
        EXPECT_TRUE(summary.contains(QString("Feature Count: %1").arg(c.count))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QRegularExpression("MeshCode: String \\(255\\.0\\)")));
        // GDAL may report a ten-digit number field as Integer or Integer64, so both are accepted.
        EXPECT_TRUE(summary.contains(QRegularExpression("MeshNo: Integer(64)? \\(10\\.0\\)")));
    }
    bool ok = false;
    // MeshNo counts from 0, and the westernmost sheet comes first.
    const QString first = testtools::RunCapture(
        "ogrinfo", {"-ro", "-al", "-where", "MeshNo=0", dir_.filePath("two_sheets.shp")}, &ok);
    EXPECT_TRUE(first.contains("MeshCode (String) = 5339")) << first.toStdString();

    GSI25CDKS plane;
    // The view straddles zero on both axes, so it touches two 10 km columns and two rows, four
    // squares in all.
    Show(plane, -8300, 1000, 1000, -8300);
    EXPECT_EQ(plane.WriteViewSheets(dir_.filePath("plane.shp").toStdString()), 4);

    // A set whose table cannot be put in place is a failure, and no file is left.
    QDir().mkpath(dir_.filePath("blocked.dbf/inside"));
    // A folder with something in it occupies the .dbf name, so no file can take its place. The
    // .shp must not be left behind without its table.
    EXPECT_EQ(plane.WriteViewSheets(dir_.filePath("blocked.shp").toStdString()), -1);
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("blocked.shp")));
}

} // namespace
