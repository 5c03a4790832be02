/*
 * Checks how a picture layer is placed on the map: world files and GeoTIFF tags written and read
 * back, plane zone lookup, degree texts, projection calls and the step from world to pixel
 * coordinates. Pictures come from ImageMagick, and where a tool can judge the result (gdalinfo,
 * listgeo, cs2cs) it does, so a mistake made alike in a writer and its reader still shows. Tests
 * that touch files run on GeorefTest, whose temporary folder holds the pictures and an empty ini
 * file. Failing calls are checked through their return value, and often through output variables
 * that must keep their starting values.
 */
#include "viewer/layer/image_obj.h"

#include "platform/system/profile.h"
#include "platform/system/text_codec.h"
#include "viewer/canvas/tests/independent_tools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Raster layers without the map-definition file: the layer base tells the
// user once per layer, which these tests do not look at.
class Layer : public CImageObj {};

// Googletest builds a new fixture for each test, so dir_ is a fresh folder and file names such as
// plain.tif can recur between tests. The folder is deleted along with the fixture.
class GeorefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes googletest skip the test body, while TearDown still runs.
        ASSERT_TRUE(dir_.isValid());
        // The setting names a folder, so the trailing slash matters: the ini file created next
        // lies directly inside it.
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/"));
        QFile ini(dir_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    }
    // The setting lives outside the fixture. Left in place, it would point later tests at a folder
    // that is deleted with dir_.
    void TearDown() override { platform::DeleteProfileEntry("Settings", "MapIniFile"); }

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    // A picture made by ImageMagick.
    std::string MakeImage(const char* name, const char* size = "100x50")
    {
        bool ok = false;
        QString error;
        // The extension of the name picks the file format. TrueColor keeps ImageMagick from
        // reducing this one-colour picture to a palette or grey form.
        testtools::RunCapture("convert", {"-size", size, "xc:#3366cc", "-type", "TrueColor", dir_.filePath(name)},
                              &ok, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return Path(name);
    }

    // A missing file reads as empty bytes, so comparing two missing files would succeed. Callers
    // therefore compare at least one side with literal text.
    QByteArray Read(const std::string& path) const
    {
        // Opened without the Text flag, so line endings reach the comparison unchanged.
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces what the file held. The ASSERT leaves only this helper when the open fails; the
    // calling test is marked as failed but runs on.
    void Write(const std::string& path, const QByteArray& bytes) const
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // When the tool fails or prints no valid JSON, the result is an empty object. Lookups in it
    // then give empty arrays, and the caller's comparison fails instead of crashing.
    QJsonObject GdalInfo(const std::string& path, const QStringList& extra = {}) const
    {
        bool ok = false;
        QString error;
        const QByteArray out =
            testtools::RunCapture("gdalinfo", QStringList{"-json"} + extra + QStringList{QString::fromStdString(path)},
                                  &ok, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return QJsonDocument::fromJson(out).object();
    }

    QTemporaryDir dir_;
};

// A value that is not an array gives an empty vector, so code that indexes the result has to check
// its size first.
std::vector<double> Numbers(const QJsonValue& value)
{
    std::vector<double> numbers;
    for (const QJsonValue& v : value.toArray())
        numbers.push_back(v.toDouble());
    return numbers;
}

TEST_F(GeorefTest, WorldFileOfAPictureIsWhatGdalReads)
{
    const std::string png = MakeImage("a.png");
    // 100 units over 100 pixels give a step of 1, and the file stores the centre of the top left
    // pixel, not its corner: 0 + 0.5 = 0.5 and 50 - 0.5 = 49.5.
    ASSERT_TRUE(CImageObj::WriteWorldFile(png, 0, 50, 100, 0));
    EXPECT_EQ(Read(Path("a.tfw")), "1.0000000000\n0\n0\n-1.0000000000\n0.5000000000\n49.5000000000\n");

    ASSERT_TRUE(CImageObj::WriteTypedWorldFile(png, 0, 50, 100, 0));
    EXPECT_EQ(Read(Path("a.pgw")), Read(Path("a.tfw")));
    // With a.tfw gone, the geotransform gdalinfo reports has to come from a.pgw.
    QFile::remove(QString::fromStdString(Path("a.tfw")));
    const QJsonObject info = GdalInfo(png);
    // GDAL's order is left, x step, rotation, top, rotation, y step. It refers to the pixel
    // corner, so the centre 0.5, 49.5 turns back into 0, 50.
    EXPECT_EQ(Numbers(info["geoTransform"]), (std::vector<double>{0, 1, 0, 50, 0, -1}))
        << QJsonDocument(info).toJson().toStdString();

    // A rectangle given bottom-up gives the same north-up file.
    ASSERT_TRUE(CImageObj::WriteWorldFile(png, 0, 0, 100, 50));
    EXPECT_EQ(Read(Path("a.tfw")), "1.0000000000\n0\n0\n-1.0000000000\n0.5000000000\n-0.5000000000\n");
}

TEST_F(GeorefTest, TypedWorldFileNamesFollowTheImageType)
{
    // By the first-and-last-letter rule bmp becomes bpw and png becomes pgw, but jpg and jpeg
    // would both become jgw. They are a case of their own and give jpw. The written name is lower
    // case even for t.TIF, which matters on file systems that tell case apart.
    static const struct {
        const char* name;
        const char* image;
        const char* world;
    } cases[] = {
        {"bitmap", "b.bmp", "b.bpw"},
        {"upper_case_tiff", "t.TIF", "t.tfw"},
        {"jpeg_long_extension", "j.jpeg", "j.jpw"},
        {"jpeg", "k.jpg", "k.jpw"},
        {"png", "p.png", "p.pgw"},
        // Other types take the first and last letter of their extension.
        {"gif", "g.gif", "g.gfw"},
    };
    for (const auto& c : cases) {
        // 20 by 10 pixels over 20 by 10 units again make a step of 1, so the six lines are the
        // same for each type and only the file name varies.
        const std::string image = MakeImage(c.image, "20x10");
        ASSERT_TRUE(CImageObj::WriteTypedWorldFile(image, 100, 20, 120, 10)) << c.name;
        EXPECT_EQ(Read(Path(c.world)), "1.0000000000\n0\n0\n-1.0000000000\n100.5000000000\n19.5000000000\n")
            << c.name;
    }
    // Nothing is written without a picture to measure or without an extension.
    EXPECT_FALSE(CImageObj::WriteWorldFile(Path("missing.png"), 0, 1, 1, 0));
    // An empty path must be refused as well, before any world file name is derived from it.
    EXPECT_FALSE(CImageObj::WriteWorldFile("", 0, 1, 1, 0));
    // The bytes are those of a real PNG, so the picture itself is sound and the refusal comes from
    // the name without an extension.
    Write(Path("noext"), Read(MakeImage("n.png")));
    EXPECT_FALSE(CImageObj::WriteTypedWorldFile(Path("noext"), 0, 1, 1, 0));
}

TEST_F(GeorefTest, WorldFileExtentReadsSixLinesAtMost)
{
    const std::string png = MakeImage("w.png");
    // The file gives the centre of the first pixel, so the extent starts half a step further out.
    // For six_lines: left 1001 - 1 = 1000, top 1999 + 1 = 2000, right 1000 + 100 * 2 = 1200,
    // bottom 2000 - 50 * 2 = 1900. With the sixth line absent the y centre counts as 0, so top is
    // 0 + 1 = 1 and bottom 1 - 100 = -99.
    static const struct {
        const char* name;
        const char* lines;
        double left, top, right, bottom;
    } cases[] = {
        {"six_lines", "2\n0\n0\n-2\n1001\n1999\n", 1000, 2000, 1200, 1900},
        {"five_lines_reads_f_as_zero", "2\n0\n0\n-2\n1001\n", 1000, 1, 1200, -99},
        {"eight_lines_uses_six", "2\n0\n0\n-2\n1001\n1999\n77\n88\n", 1000, 2000, 1200, 1900},
        {"crlf_lines", "0.5\r\n0\r\n0\r\n-0.5\r\n10.25\r\n20.75\r\n", 10, 21, 60, -4},
    };
    for (const auto& c : cases) {
        // Rewriting the one file next to w.png lets each case reuse the same picture. The .tfw
        // name is the one read, although the picture is a PNG.
        Write(Path("w.tfw"), c.lines);
        Layer layer;
        double l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(layer.ReadWorldFileExtent(png, &l, &t, &r, &b)) << c.name;
        // The call also fills in the layer's pixel size, measured from the picture. The right and
        // bottom edges cannot be computed without it.
        EXPECT_EQ(layer.PixelWidth, 100) << c.name;
        EXPECT_EQ(layer.PixelHeight, 50) << c.name;
        EXPECT_DOUBLE_EQ(l, c.left) << c.name;
        EXPECT_DOUBLE_EQ(t, c.top) << c.name;
        EXPECT_DOUBLE_EQ(r, c.right) << c.name;
        EXPECT_DOUBLE_EQ(b, c.bottom) << c.name;
    }
    // With no world file the call must fail and leave its outputs alone, hence the starting value
    // 7. The same two variables stand in for all four outputs.
    QFile::remove(QString::fromStdString(Path("w.tfw")));
    Layer layer;
    double l = 7;
    double t = 7;
    EXPECT_FALSE(layer.ReadWorldFileExtent(png, &l, &t, &l, &t));
    EXPECT_EQ(l, 7);
}

TEST_F(GeorefTest, GeoTiffTiePointIsWhatGdalAndListgeoReport)
{
    const std::string tif = MakeImage("g.tif");
    bool ok = false;
    // The checksum is taken before any tag is written, as the reference for the pixel comparison
    // further down.
    const QByteArray before = testtools::RunCapture("gdalinfo", {"-checksum", QString::fromStdString(tif)}, &ok);
    ASSERT_TRUE(ok);

    Layer layer;
    // The extent is 250 by 125 units over 100 by 50 pixels, which makes 2.5 units per pixel both
    // ways. The y step shows up as -2.5 in the geotransform, since top is above bottom, but as a
    // plain 2.5 in the scale tag.
    layer.MeshLeft = 35000.0;
    layer.MeshTop = -12000.0;
    layer.MeshRight = 35250.0;
    layer.MeshBottom = -12125.0;
    layer.PixelWidth = 100;
    layer.PixelHeight = 50;
    ASSERT_TRUE(layer.WriteGeoTiffTiepoint(tif));

    const QJsonObject info = GdalInfo(tif);
    EXPECT_EQ(Numbers(info["geoTransform"]), (std::vector<double>{35000, 2.5, 0, -12000, 0, -2.5}))
        << QJsonDocument(info).toJson().toStdString();
    const QByteArray listgeo = testtools::RunCapture("listgeo", {QString::fromStdString(tif)}, &ok);
    ASSERT_TRUE(ok) << "listgeo (geotiff-bin) is needed for this test";
    // listgeo prints a tag's name and its values on separate lines. simplified() turns each run of
    // white space into one blank, so both can be matched as a single string.
    const QString tags = QString::fromUtf8(listgeo).simplified();
    EXPECT_TRUE(tags.contains("ModelTiepointTag (2,3): 0 0 0 35000 -12000 0")) << tags.toStdString();
    EXPECT_TRUE(tags.contains("ModelPixelScaleTag (1,3): 2.5 2.5 0")) << tags.toStdString();

    // The pixels survive the rewritten directory.
    const QByteArray after = testtools::RunCapture("gdalinfo", {"-checksum", QString::fromStdString(tif)}, &ok);
    // Keeps only the text from the checksum on. The lines before it hold origin and corners, which
    // are meant to differ after the write.
    const auto checksum = [](const QByteArray& text) { return text.mid(text.indexOf("Checksum=")); };
    EXPECT_EQ(checksum(after), checksum(before));

    double l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(CImageObj::ReadGeoTiffExtent(tif, &l, &t, &r, &b));
    EXPECT_EQ(l, 35000.0);
    EXPECT_EQ(t, -12000.0);
    EXPECT_EQ(r, 35250.0);
    EXPECT_EQ(b, -12125.0);

    // A layer whose pixel size was never set has no scale to write, so it is refused even though
    // the file exists.
    Layer noSize;
    EXPECT_FALSE(noSize.WriteGeoTiffTiepoint(tif));
    EXPECT_FALSE(layer.WriteGeoTiffTiepoint(Path("missing.tif")));
}

// The extent read from a point-sampled GeoTIFF, written back as its tie
// point, leaves gdal's corners where they were.
TEST_F(GeorefTest, PointSampledTiePointKeepsGdalsCorners)
{
    const std::string plain = MakeImage("plain.tif", "40x30");
    const QString out = dir_.filePath("point.tif");
    bool ok = false;
    QString error;
    // 2000 m over 40 pixels makes the pixels 50 m wide. In a Point raster the tie point marks a
    // pixel centre, so the left edge -12000 is stored as -11975.
    testtools::RunCapture("gdal_translate",
                          {"-q", "-a_srs", "EPSG:6677", "-a_ullr", "-12000", "-34000", "-10000", "-36000", "-mo",
                           "AREA_OR_POINT=Point", QString::fromStdString(plain), out},
                          &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    Layer layer;
    // The static reader writes straight into the layer's extent fields. It has no access to the
    // layer's pixel size, which therefore has to be set by hand before the tie point can be
    // written.
    ASSERT_TRUE(layer.ReadGeoTiffExtent(out.toStdString(), &layer.MeshLeft, &layer.MeshTop, &layer.MeshRight,
                                        &layer.MeshBottom));
    layer.PixelWidth = 40;
    layer.PixelHeight = 30;
    layer.MeshLeft -= 100; // moved west by 100 m
    layer.MeshRight -= 100;
    // The writer has to honour the Point marking already in the file. A corner written as the tie
    // point would be taken for a centre, and gdal would report the left edge 25 m too far west, at
    // -12125 instead of -12100.
    ASSERT_TRUE(layer.WriteGeoTiffTiepoint(out.toStdString()));
    const QJsonObject corners = GdalInfo(out.toStdString())["cornerCoordinates"].toObject();
    EXPECT_EQ(Numbers(corners["upperLeft"]), (std::vector<double>{-12100, -34000}));
    EXPECT_EQ(Numbers(corners["lowerRight"]), (std::vector<double>{-10100, -36000}));
}

TEST_F(GeorefTest, GeoTiffExtentMatchesGdalsCorners)
{
    const std::string plain = MakeImage("plain.tif", "40x30");
    // Area and Point variants of the same corners must give the same extent. For lonlat_point the
    // pixel is 0.5 / 40 = 0.0125 degrees wide and the stored tie is 139.50625, so the reader has
    // to step back 0.00625 to reach 139.5.
    static const struct {
        const char* name;
        const char* srs;
        const char* ullr[4];
        const char* rasterType; // AREA_OR_POINT
    } cases[] = {
        {"lonlat", "EPSG:4326", {"139.5", "36", "140", "35.625"}, "Area"},
        {"plane_rectangular", "EPSG:6677", {"-12000.5", "-35000", "-11000", "-35750.25"}, "Area"},
        // Point-sampled rasters tie pixel centres; their edges are half a pixel out.
        {"lonlat_point", "EPSG:4326", {"139.5", "36", "140", "35.625"}, "Point"},
        {"plane_rectangular_point", "EPSG:6677", {"-12000", "-34000", "-10000", "-36000"}, "Point"},
    };
    for (const auto& c : cases) {
        const QString out = dir_.filePath(QString(c.name) + ".tif");
        bool ok = false;
        QString error;
        testtools::RunCapture("gdal_translate",
                              {"-q", "-a_srs", c.srs, "-a_ullr", c.ullr[0], c.ullr[1], c.ullr[2], c.ullr[3], "-mo",
                               QString("AREA_OR_POINT=") + c.rasterType, QString::fromStdString(plain), out},
                              &ok, &error);
        ASSERT_TRUE(ok) << error.toStdString();
        const QJsonObject corners = GdalInfo(out.toStdString())["cornerCoordinates"].toObject();
        const std::vector<double> ul = Numbers(corners["upperLeft"]);
        const std::vector<double> lr = Numbers(corners["lowerRight"]);
        // Guards the indexing below: a failed gdalinfo run would leave ul empty.
        ASSERT_EQ(ul.size(), 2u) << c.name;
        double l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(CImageObj::ReadGeoTiffExtent(out.toStdString(), &l, &t, &r, &b)) << c.name;
        EXPECT_NEAR(l, ul[0], 1e-9) << c.name;
        EXPECT_NEAR(t, ul[1], 1e-9) << c.name;
        EXPECT_NEAR(r, lr[0], 1e-9) << c.name;
        EXPECT_NEAR(b, lr[1], 1e-9) << c.name;
    }
    // Without georeferencing the pixel corners come back.
    double l = 9, t = 9, r = 9, b = 9;
    ASSERT_TRUE(CImageObj::ReadGeoTiffExtent(plain, &l, &t, &r, &b));
    EXPECT_EQ(std::vector<double>({l, t, r, b}), std::vector<double>({0, 0, 40, 30}));
    EXPECT_FALSE(CImageObj::ReadGeoTiffExtent(MakeImage("not.png"), &l, &t, &r, &b));
    EXPECT_FALSE(CImageObj::ReadGeoTiffExtent(Path("missing.tif"), &l, &t, &r, &b));
}

TEST(PlaneZoneTest, ZoneOfAPointAndTheZoneOrigins)
{
    // The result is 0 when no zone box contains the point. Longitude comes first here, whereas
    // GetPlaneZoneOrigin hands back latitude first.
    static const struct {
        const char* name;
        double lon, lat;
        int zone;
    } cases[] = {
        {"tokyo", 139.7, 35.7, 9},
        {"naha", 127.7, 26.2, 15},
        {"sapporo", 141.35, 43.06, 12},
        {"null_island", 0, 0, 0},
        {"ishigaki", 124.16, 24.34, 16},
        {"ogasawara", 142.19, 27.09, 14},
        // On the shared edge of zones 2 and 4 no box holds the point strictly.
        {"on_a_box_edge", 132.1320885, 33.0, 0},
        // Zones 9 and 10 overlap here; the first in zone order wins.
        {"overlap_goes_to_the_first_zone", 140.0, 37.845, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CImageObj::FindPlaneZone(c.lon, c.lat), c.zone) << c.name;

    static const struct {
        int zone;
        double lat, lon;
    } origins[] = {{1, 33, 129.5}, {3, 36, 132.166666666667}, {9, 36, 139.833333333333}, {11, 44, 140.25},
                   {19, 26, 154}};
    // Compared exactly: the origins are the twelve-decimal constants themselves, so computing 132
    // + 10 / 60 instead would not match.
    for (const auto& o : origins) {
        double lat = 0, lon = 0;
        ASSERT_TRUE(CImageObj::GetPlaneZoneOrigin(o.zone, &lat, &lon)) << o.zone;
        EXPECT_EQ(lat, o.lat) << o.zone;
        EXPECT_EQ(lon, o.lon) << o.zone;
    }
    // Zones run from 1 to 19. Numbers on either side are refused and the outputs keep 7 and 8.
    for (int zone : {0, 20, -1}) {
        double lat = 7, lon = 8;
        EXPECT_FALSE(CImageObj::GetPlaneZoneOrigin(zone, &lat, &lon)) << zone;
        EXPECT_EQ(lat, 7);
        EXPECT_EQ(lon, 8);
    }
}

TEST(LonLatDmsTest, TextsAndTheirHemispheres)
{
    // East and north need a value above zero, so 0 falls to W and S. Degrees are padded to three
    // places for longitude and two for latitude, seconds to five characters. Example: -8.5125
    // gives 8 degrees, 0.5125 * 60 = 30.75 gives 30 minutes, and 0.75 * 60 gives 45.00 seconds.
    static const struct {
        const char* name;
        double lon, lat;
        const char* lonText;
        const char* latText;
    } cases[] = {
        {"tokyo_area", 139.5, 35.25, "E139ﾟ30' 0.00\"", "N35ﾟ15' 0.00\""},
        {"zero_is_west_and_south", 0, 0, "W  0ﾟ 0' 0.00\"", "S 0ﾟ 0' 0.00\""},
        {"west_and_south", -8.5125, -33.75, "W  8ﾟ30'45.00\"", "S33ﾟ45' 0.00\""},
        {"seconds", 139.7413544, 35.658099, "E139ﾟ44'28.88\"", "N35ﾟ39'29.16\""},
    };
    for (const auto& c : cases) {
        std::string lon, lat;
        CImageObj::FormatLonLatDms(c.lon, c.lat, lon, lat);
        EXPECT_EQ(lon, c.lonText) << c.name;
        EXPECT_EQ(lat, c.latText) << c.name;
    }
    // The degree mark is one byte, 0xDF, in the code page of the files.
    std::string lon, lat, cp932;
    CImageObj::FormatLonLatDms(139.5, 35.25, lon, lat);
    ASSERT_TRUE(platform::Utf8ToCp932(lon, cp932));
    // The literal is split because a hex escape takes in all hex digits that follow; joined up, it
    // would be read as \xDF30.
    EXPECT_EQ(cp932, "E139\xDF" "30' 0.00\"");
}

TEST(ProjectionTest, ForwardAndInverseAgreeWithCs2cs)
{
    const char* const zone9 = "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 "
                              "+ellps=GRS80 +units=m +no_defs";
    // x and y are both input and output: longitude and latitude in degrees go in, easting and
    // northing in metres come out, and the inverse call takes them back.
    double x = 139.7413544;
    double y = 35.658099;
    ASSERT_TRUE(CImageObj::LonLatToProj(zone9, &x, &y));
    double ex = 0, ey = 0;
    ASSERT_TRUE(testtools::Cs2cs("+proj=longlat +ellps=GRS80 +no_defs", zone9, 139.7413544, 35.658099, &ex, &ey))
        << "cs2cs (proj-bin) is needed for this test";
    // The bounds match in size: 1e-4 is a tenth of a millimetre, and 1e-9 degrees is about the
    // same length on the ground.
    EXPECT_NEAR(x, ex, 1e-4);
    EXPECT_NEAR(y, ey, 1e-4);
    ASSERT_TRUE(CImageObj::ProjToLonLat(zone9, &x, &y));
    EXPECT_NEAR(x, 139.7413544, 1e-9);
    EXPECT_NEAR(y, 35.658099, 1e-9);

    x = 139.7;
    y = 35.7;
    // A longlat definition must hand the degrees back untouched in both directions, so the values
    // are compared exactly.
    EXPECT_TRUE(CImageObj::LonLatToProj("+proj=longlat +ellps=GRS80 +no_defs", &x, &y));
    EXPECT_TRUE(CImageObj::ProjToLonLat("+proj=longlat +ellps=GRS80 +no_defs", &x, &y));
    EXPECT_EQ(x, 139.7);
    EXPECT_EQ(y, 35.7);

    // A definition PROJ refuses, or a point outside the projection, leaves the values.
    EXPECT_FALSE(CImageObj::LonLatToProj("+proj=nosuchprojection", &x, &y));
    // This is the point opposite the projection centre at 140, 36. An orthographic view shows only
    // the near half of the globe, so it has no image there.
    x = -40.0;
    y = -36.0;
    EXPECT_FALSE(CImageObj::LonLatToProj("+proj=ortho +lat_0=36 +lon_0=140 +ellps=WGS84 +no_defs", &x, &y));
    EXPECT_EQ(x, -40.0);
    EXPECT_EQ(y, -36.0);
}

TEST_F(GeorefTest, WorldToPixelInBothOrientations)
{
    // 100 units over 100 columns and 50 over 50 rows make one unit per pixel. North-up, y 1980
    // lies 2000 - 1980 = 20 rows down; fractions are cut off, so 0.99 is still 0. With UpPlus 0
    // the row grows with y instead, and 2020 - 2000 gives 20, although MeshBottom is still the
    // smaller number.
    static const struct {
        const char* name;
        int upPlus;
        double x, y;
        int column, row;
    } cases[] = {
        {"north_up_top_left", 1, 1000.0, 2000.0, 0, 0},
        {"north_up_inside", 1, 1050.0, 1980.0, 50, 20},
        {"north_up_truncates", 1, 1000.99, 1999.01, 0, 0},
        {"y_down_counts_from_the_top_downwards", 0, 1050.0, 2020.0, 50, 20},
    };
    for (const auto& c : cases) {
        Layer layer;
        layer.MeshLeft = 1000;
        layer.MeshTop = 2000;
        layer.MeshRight = 1100;
        layer.MeshBottom = 1950;
        layer.PixelWidth = 100;
        layer.PixelHeight = 50;
        layer.UpPlus = c.upPlus;
        int column = -1, row = -1;
        layer.WorldToPixel(c.x, c.y, &column, &row);
        EXPECT_EQ(column, c.column) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
    }
    // Without an extent and a pixel size there is nothing to divide by, so the outputs keep their
    // starting values.
    Layer empty;
    int column = 7, row = 7;
    empty.WorldToPixel(1, 1, &column, &row);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(row, 7);
}

} // namespace
