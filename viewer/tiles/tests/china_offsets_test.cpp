/*
 * Checks the shift from WGS-84 to GCJ-02 and its inverse, first on fixed points and the edges of
 * the box inside which the shift applies, then against JavaScript packages. For the latter, Judge
 * sends a list of points to a node process and reads the shifted list back, and the C++ functions
 * are run over the same list and compared. Points travel as [lon, lat] in JSON while the C++
 * functions take latitude first, so the order is swapped at that border.
 */
#include "viewer/tiles/china_offsets.h"
#include "platform/testing/missing_checker.h"

#include "geodata/tests/npm_checker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(ChinaOffsets, KnownPointsAreShiftedOrLeftAlone)
{
    // Expected values have up to eight decimals, so the 5e-9 allowed below is half a unit of the
    // last digit. Tokyo at 139.74 lies past the east edge of 137.8347 and must come back
    // unchanged, while Osaka at 135.50 is shifted.
    static const struct {
        const char* name;
        double lat, lon;
        double shiftedLat, shiftedLon;
    } cases[] = {
        {"centre of the series", 35.0, 105.0, 34.99909863, 105.00328624},
        {"Beijing", 39.907336, 116.391219, 39.90873723, 116.39746012},
        {"Tokyo, east of the box", 35.658099, 139.741354, 35.658099, 139.741354},
        {"Osaka, inside the coarse box", 34.6937, 135.5023, 34.69302187, 135.50816192},
        {"south-west corner of the box", 0.8293, 72.004, 0.83056277, 72.00770910},
    };
    for (const auto& c : cases) {
        double lat = 0, lon = 0;
        Wgs84ToGcj02(c.lat, c.lon, &lat, &lon);
        EXPECT_NEAR(lat, c.shiftedLat, 5e-9) << c.name;
        EXPECT_NEAR(lon, c.shiftedLon, 5e-9) << c.name;
    }
    // Every sine vanishes at the centre of the series.
    double a = 0, b = 0;
    // The series takes offsets from its centre at 35 north, 105 east, so 0, 0 leaves just the
    // constant terms, which are compared exactly.
    GcjOffsetSeries(0.0, 0.0, &a, &b);
    EXPECT_EQ(a, -100.0);
    EXPECT_EQ(b, 300.0);
}

TEST(ChinaOffsets, BoxEdgesBelongToTheBox)
{
    static const struct {
        const char* name;
        double lat, lon;
        bool outside;
    } cases[] = {
        {"west edge", 30.0, 72.004, false},    {"east edge", 30.0, 137.8347, false},
        {"south edge", 0.8293, 100.0, false},  {"north edge", 55.8271, 100.0, false},
        {"west of it", 30.0, 72.0039, true},   {"east of it", 30.0, 137.8348, true},
        {"south of it", 0.8292, 100.0, true},  {"north of it", 55.8272, 100.0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOutsideChina(c.lat, c.lon), c.outside) << c.name;
}

TEST(ChinaOffsets, AMissingOutputWritesNothingAndInputsMayBeOutputs)
{
    double lat = 1.0, lon = 2.0;
    // One null output turns the whole call into a no-op: the valid pointer is not written either,
    // so 1.0 and 2.0 must survive both calls.
    Wgs84ToGcj02(39.907336, 116.391219, &lat, nullptr);
    Wgs84ToGcj02(39.907336, 116.391219, nullptr, &lon);
    EXPECT_EQ(lat, 1.0);
    EXPECT_EQ(lon, 2.0);

    lat = 39.907336;
    lon = 116.391219;
    // The shifted longitude must still be worked out from the unshifted latitude; the result has
    // to equal the Beijing row above.
    Wgs84ToGcj02(lat, lon, &lat, &lon);
    EXPECT_NEAR(lat, 39.90873723, 5e-9);
    EXPECT_NEAR(lon, 116.39746012, 5e-9);
}

// The transform against two independent implementations run by Node.js.
class IndependentOffsets : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("node").isEmpty() || QStandardPaths::findExecutable("npm").isEmpty())
            CHARTWISE_MISSING_CHECKER("Node.js with npm is not installed; the checks against gcoord and coordtransform need it");
        QString error;
        ASSERT_TRUE(npmchecker::Ensure("gcoord", "1.0.8", &error)) << error.toStdString();
        ASSERT_TRUE(npmchecker::Ensure("coordtransform", "2.1.2", &error)) << error.toStdString();
    }

    // [lon, lat] of each [lon, lat] by the script's `shift`.
    static QJsonArray Judge(const QString& package, const QString& shift, const QJsonArray& points)
    {
        // With -e, node puts the first extra argument in process.argv[1], here the package folder.
        // The shift is a JavaScript expression over the module m and one point p, and file
        // descriptor 0 is standard input.
        const QString script = QStringLiteral("const m = require(process.argv[1]);"
                                              "const points = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
                                              "console.log(JSON.stringify(points.map(p => %1)));")
                                   .arg(shift);
        QProcess node;
        node.start("node", {"-e", script, npmchecker::PackageFolder(package)});
        node.write(QJsonDocument(points).toJson());
        // readFileSync reads to the end of the input, so with the channel left open node would
        // wait until the timeout.
        node.closeWriteChannel();
        // A function that returns a value cannot use the ASSERT macros. If node prints nothing
        // usable, the array comes back empty and the callers' size check stops the comparison.
        EXPECT_TRUE(node.waitForFinished(30000)) << "node did not finish";
        EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(node.readAllStandardOutput()).array();
    }

    static void ExpectSame(const QJsonArray& points, const QJsonArray& judged, const char* judge)
    {
        ASSERT_EQ(judged.size(), points.size()) << judge;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double lon = points[i].toArray()[0].toDouble();
            const double lat = points[i].toArray()[1].toDouble();
            double shiftedLat = 0, shiftedLon = 0;
            Wgs84ToGcj02(lat, lon, &shiftedLat, &shiftedLon);
            const QJsonArray expected = judged[i].toArray();
            EXPECT_NEAR(shiftedLon, expected[0].toDouble(), 1e-12) << judge << " at " << lat << ", " << lon;
            EXPECT_NEAR(shiftedLat, expected[1].toDouble(), 1e-12) << judge << " at " << lat << ", " << lon;
        }
    }
};

TEST_F(IndependentOffsets, PointsOverAndAroundTheBoxMatchGcoord)
{
    std::mt19937 random(43);
    std::uniform_real_distribution<double> anyLon(60.0, 150.0), anyLat(-10.0, 65.0);
    std::uniform_real_distribution<double> alongLon(72.004, 137.8347), alongLat(0.8293, 55.8271);
    QJsonArray points;
    for (int i = 0; i < 160; ++i)
        points.append(QJsonArray {anyLon(random), anyLat(random)});
    // On each edge and a hair outside it.
    for (double nudge : {0.0, -1e-9, 1e-9}) {
        // Adding -1e-9 leaves the box on the west and south but stays inside on the east and
        // north, and +1e-9 does the reverse. Each edge is thus tried on the line, inside and
        // outside: 3 nudges x 4 rounds x 4 edges are 48 points.
        for (int i = 0; i < 4; ++i) {
            points.append(QJsonArray {72.004 + nudge, alongLat(random)});
            points.append(QJsonArray {137.8347 + nudge, alongLat(random)});
            points.append(QJsonArray {alongLon(random), 0.8293 + nudge});
            points.append(QJsonArray {alongLon(random), 55.8271 + nudge});
        }
    }
    ExpectSame(points, Judge("gcoord", "m.transform(p, m.WGS84, m.GCJ02)", points), "gcoord");
}

// This judge leaves the coarse box's corners (Osaka among them) alone, so
// only points inside mainland China compare.
TEST_F(IndependentOffsets, PointsInMainlandChinaMatchCoordtransform)
{
    std::mt19937 random(44);
    std::uniform_real_distribution<double> lon(98.0, 122.0), lat(22.0, 42.0);
    QJsonArray points;
    for (int i = 0; i < 100; ++i)
        points.append(QJsonArray {lon(random), lat(random)});
    ExpectSame(points, Judge("coordtransform", "m.wgs84togcj02(p[0], p[1])", points), "coordtransform");
}

} // namespace

namespace {

// The inverse shift: shifting its result gives the point back, and it lies
// within gcoord's (approximate) inverse.
TEST_F(IndependentOffsets, InverseShiftUndoesTheShiftAndMatchesGcoord)
{
    std::mt19937 random(45);
    // These are read as GCJ-02 points. They keep about a degree or more from the box edges, far
    // more than a shift of some thousandths, so undoing the shift does not carry them out of the
    // box.
    std::uniform_real_distribution<double> lon(73.0, 135.0), lat(18.0, 54.0);
    QJsonArray points;
    for (int i = 0; i < 200; ++i)
        points.append(QJsonArray {lon(random), lat(random)});
    points.append(QJsonArray {139.741354, 35.658099}); // outside: unchanged
    const QJsonArray judged = Judge("gcoord", "m.transform(p, m.GCJ02, m.WGS84)", points);
    ASSERT_EQ(judged.size(), points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double gcjLon = points[i].toArray()[0].toDouble();
        const double gcjLat = points[i].toArray()[1].toDouble();
        double lat = 0, lon = 0;
        Gcj02ToWgs84(gcjLat, gcjLon, &lat, &lon);
        double backLat = 0, backLon = 0;
        Wgs84ToGcj02(lat, lon, &backLat, &backLon);
        // The round trip is held to 1e-10 degrees, about a hundredth of a millimetre; the
        // comparison with gcoord needs the looser bound below because its inverse is approximate.
        EXPECT_NEAR(backLat, gcjLat, 1e-10) << gcjLat << ", " << gcjLon;
        EXPECT_NEAR(backLon, gcjLon, 1e-10) << gcjLat << ", " << gcjLon;
        // 0.5 m is about 4.5e-6 degrees.
        EXPECT_NEAR(lon, judged[i].toArray()[0].toDouble(), 4.5e-6) << gcjLat << ", " << gcjLon;
        EXPECT_NEAR(lat, judged[i].toArray()[1].toDouble(), 4.5e-6) << gcjLat << ", " << gcjLon;
    }
}

} // namespace
