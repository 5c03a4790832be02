/*
 * Compares the classic pj_* calls with PROJ's own command-line programs, cs2cs and proj, which
 * must be installed. Angles go through the pj_* calls in radians while the programs use degrees,
 * so the tests convert with kRad on the way in and out. Objects from pj_init_plus are cached per
 * thread and shared between tests, which is why the tests do not release them after use. The Tokyo
 * datum test also reads its definitions from the csv/epsg table in the program folder.
 */
#include "platform/formats/proj_classic.h"

#include "platform/system/folders.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Pi / 180: multiply degrees by it to get radians, divide radians by it to get degrees.
constexpr double kRad = 0.017453292519943295;

// The first three +towgs84 numbers are shifts in metres towards WGS84; the zeros after them mean
// no rotation and no scale change.
const char* const kTokyoLonLat =
    "+proj=longlat +ellps=bessel +towgs84=-146.414,507.337,680.507,0,0,0,0 +no_defs";
const char* const kJgdLonLat = "+proj=longlat +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +no_defs";
const char* const kJgdUtm54 = "+proj=utm +zone=54 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs";
// Equal a and b make this a projection on a sphere, and the @null grid stands for a datum shift
// that changes nothing.
const char* const kWebMercator = "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 "
                                 "+y_0=0 +k=1.0 +units=m +nadgrids=@null +no_defs";

// cs2cs (proj-bin) converts one point from one definition to another.
bool Cs2cs(const std::string& from, const std::string& to, double inX, double inY, double* outX, double* outY)
{
    // The format makes cs2cs print decimal degrees instead of degrees, minutes and seconds, with
    // enough digits for the 1e-8 degree comparisons.
    QStringList args {"-f", "%.9f"};
    // QProcess starts the program without a shell, so each +key=value term has to be a separate
    // argument.
    args += QString::fromStdString(from).split(' ', Qt::SkipEmptyParts);
    args += "+to";
    args += QString::fromStdString(to).split(' ', Qt::SkipEmptyParts);
    QProcess process;
    process.start("cs2cs", args);
    if (!process.waitForStarted())
        return false;
    process.write(QString("%1 %2\n").arg(inX, 0, 'f', 12).arg(inY, 0, 'f', 12).toUtf8());
    // Closing the input tells cs2cs that no more points follow. Without it the program would keep
    // waiting and waitForFinished would time out.
    process.closeWriteChannel();
    if (!process.waitForFinished())
        return false;
    // simplified() turns tabs and line ends into single spaces, so x and y are the first two
    // fields; a third one, the height, is ignored.
    const QStringList fields = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(' ');
    if (fields.size() < 2)
        return false;
    bool okX = false;
    bool okY = false;
    *outX = fields[0].toDouble(&okX);
    *outY = fields[1].toDouble(&okY);
    // For a point it cannot convert cs2cs prints asterisks, which are no numbers, so the function
    // returns false.
    return okX && okY;
}

TEST(ProjClassic, ForwardAndInverseAgreeWithCs2cs)
{
    static const struct {
        const char* name;
        const char* definition;
        double lon;
        double lat;
    } cases[] = {
        {"utm54", kJgdUtm54, 140.1, 35.6},
        {"plane_rectangular_9", "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 "
                                "+ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
         139.7, 35.7},
        {"web_mercator", kWebMercator, 135.5, 34.7},
        {"us_feet", "+proj=utm +zone=53 +ellps=GRS80 +units=us-ft +no_defs", 135.0, 35.0},
    };
    for (const auto& c : cases) {
        platform::projPJ projection = platform::pj_init_plus(c.definition);
        ASSERT_NE(projection, nullptr) << c.name;
        const platform::projXY xy = platform::pj_fwd({c.lon * kRad, c.lat * kRad}, projection);
        double x = 0;
        double y = 0;
        // The source is plain longitude and latitude on GRS80 without a datum shift, so the
        // comparison covers the projection alone.
        ASSERT_TRUE(Cs2cs("+proj=longlat +ellps=GRS80 +no_defs", c.definition, c.lon, c.lat, &x, &y))
            << c.name << ": cs2cs (proj-bin) must be installed";
        // The tolerance is in the unit of the definition: a millimetre for metres, a thousandth of
        // a foot for "us_feet".
        EXPECT_NEAR(xy.u, x, 1e-3) << c.name;
        EXPECT_NEAR(xy.v, y, 1e-3) << c.name;
        // The inverse starts from the forward result and must return to the input within 1e-12
        // radians, about 6 micrometres on the ground.
        const platform::projLP lp = platform::pj_inv(xy, projection);
        EXPECT_NEAR(lp.u, c.lon * kRad, 1e-12) << c.name;
        EXPECT_NEAR(lp.v, c.lat * kRad, 1e-12) << c.name;
    }
}

TEST(ProjClassic, RefusedDefinitionsGiveNoObject)
{
    // The last two rows are well formed but name a projection or an ellipsoid that does not exist,
    // so the refusal depends on looking the names up.
    static const struct {
        const char* name;
        const char* definition;
    } cases[] = {
        {"null", nullptr},
        {"empty", ""},
        {"unknown_projection", "+proj=nosuchthing +ellps=GRS80"},
        {"unknown_ellipsoid", "+proj=utm +zone=54 +ellps=nosuchellipsoid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::pj_init_plus(c.definition), nullptr) << c.name;
        // Asking again answers from the cache the same way.
        EXPECT_EQ(platform::pj_init_plus(c.definition), nullptr) << c.name;
    }
}

TEST(ProjClassic, UnconvertiblePointsGiveHugeVal)
{
    platform::projPJ utm = platform::pj_init_plus(kJgdUtm54);
    ASSERT_NE(utm, nullptr);
    // Latitude 95 does not exist. Failure is reported through the value itself, and HUGE_VAL can
    // be compared exactly.
    const platform::projXY beyondPole = platform::pj_fwd({140 * kRad, 95 * kRad}, utm);
    EXPECT_EQ(beyondPole.u, HUGE_VAL);
    EXPECT_EQ(beyondPole.v, HUGE_VAL);
    // A null object gives the same error value in both directions, so a caller that did not check
    // pj_init_plus gets HUGE_VAL.
    const platform::projXY noObject = platform::pj_fwd({0, 0}, nullptr);
    EXPECT_EQ(noObject.u, HUGE_VAL);
    const platform::projLP noInverse = platform::pj_inv({0, 0}, nullptr);
    EXPECT_EQ(noInverse.v, HUGE_VAL);
}

TEST(ProjClassic, LongLatPassesAnglesThrough)
{
    platform::projPJ geographic = platform::pj_init_plus(kJgdLonLat);
    ASSERT_NE(geographic, nullptr);
    EXPECT_TRUE(platform::pj_is_latlong(geographic));
    EXPECT_FALSE(platform::pj_is_latlong(platform::pj_init_plus(kJgdUtm54)));
    // The input is already in radians and is compared exactly: for a geographic definition even a
    // round trip through degrees could change the last bits.
    const platform::projXY xy = platform::pj_fwd({2.4, 0.6}, geographic);
    EXPECT_EQ(xy.u, 2.4);
    EXPECT_EQ(xy.v, 0.6);
    const platform::projLP lp = platform::pj_inv({2.4, 0.6}, geographic);
    EXPECT_EQ(lp.u, 2.4);
    EXPECT_EQ(lp.v, 0.6);
}

TEST(ProjClassic, OneObjectPerDefinitionAndThread)
{
    platform::projPJ first = platform::pj_init_plus(kJgdUtm54);
    // pj_free must leave the cached object usable: the next call has to return the same pointer,
    // and the end of this test projects with it again.
    platform::pj_free(first);
    EXPECT_EQ(platform::pj_init_plus(kJgdUtm54), first);
    EXPECT_NE(platform::pj_init_plus(kWebMercator), first);

    // The worker writes these two variables and the test reads them only after join(), so they
    // need no lock. Afterwards the pointer is only compared, not used, because its object belongs
    // to the other thread.
    platform::projPJ other = nullptr;
    platform::projXY otherResult;
    std::thread worker([&] {
        other = platform::pj_init_plus(kJgdUtm54);
        otherResult = platform::pj_fwd({140.1 * kRad, 35.6 * kRad}, other);
    });
    worker.join();
    EXPECT_NE(other, first);
    const platform::projXY here = platform::pj_fwd({140.1 * kRad, 35.6 * kRad}, first);
    // Exact equality is intended: two objects built from the same definition must do the same
    // arithmetic.
    EXPECT_EQ(otherResult.u, here.u);
    EXPECT_EQ(otherResult.v, here.v);
}

TEST(ProjClassic, TransformShiftsDatumLikeCs2cs)
{
    static const struct {
        const char* name;
        const char* from;
        const char* to;
        // These flags tell which side is in degrees for cs2cs and radians for pj_transform. In the
        // first row 139.0 goes in as about 2.426; the third row starts from UTM metres, which are
        // passed unchanged.
        bool fromGeographic;
        bool toGeographic;
        double x;
        double y;
    } cases[] = {
        {"tokyo_to_jgd2000_degrees", kTokyoLonLat, kJgdLonLat, true, true, 139.0, 35.0},
        {"tokyo_degrees_to_jgd2000_utm", kTokyoLonLat, kJgdUtm54, true, false, 139.5, 35.5},
        {"jgd2000_utm_to_tokyo_degrees", kJgdUtm54, kTokyoLonLat, false, true, 317204.4474, 3875241.8684},
    };
    for (const auto& c : cases) {
        double expectX = 0;
        double expectY = 0;
        ASSERT_TRUE(Cs2cs(c.from, c.to, c.x, c.y, &expectX, &expectY)) << c.name;
        double x = c.fromGeographic ? c.x * kRad : c.x;
        double y = c.fromGeographic ? c.y * kRad : c.y;
        // One point with a stride of 1 and no heights. The result is written over x and y, and 0
        // means success.
        EXPECT_EQ(platform::pj_transform(platform::pj_init_plus(c.from), platform::pj_init_plus(c.to), 1, 1,
                                         &x, &y, nullptr),
                  0)
            << c.name;
        if (c.toGeographic) {
            // 1e-8 degrees is about a millimetre on the ground, which matches the tolerance for
            // metres below.
            EXPECT_NEAR(x / kRad, expectX, 1e-8) << c.name;
            EXPECT_NEAR(y / kRad, expectY, 1e-8) << c.name;
        } else {
            EXPECT_NEAR(x, expectX, 1e-3) << c.name;
            EXPECT_NEAR(y, expectY, 1e-3) << c.name;
        }
    }
}

TEST(ProjClassic, TransformWalksStridedPointsAndKeepsFailures)
{
    platform::projPJ from = platform::pj_init_plus(kJgdLonLat);
    platform::projPJ to = platform::pj_init_plus(kJgdUtm54);
    // x, y, z interleaved; the middle point already failed upstream, the
    // last lies beyond the pole.
    double points[9] = {141 * kRad, 35 * kRad, 10, HUGE_VAL, HUGE_VAL, 0, 141 * kRad, 100 * kRad, 0};
    // The stride counts doubles, not bytes: the x values of the three points are at indices 0, 3
    // and 6.
    const int result = platform::pj_transform(from, to, 3, 3, &points[0], &points[1], &points[2]);
    // A negative result does not mean that nothing was converted. The first point must still come
    // out right, with its height kept, while the others hold HUGE_VAL.
    EXPECT_LT(result, 0);
    double expectX = 0;
    double expectY = 0;
    ASSERT_TRUE(Cs2cs(kJgdLonLat, kJgdUtm54, 141, 35, &expectX, &expectY));
    EXPECT_NEAR(points[0], expectX, 1e-3);
    EXPECT_NEAR(points[1], expectY, 1e-3);
    EXPECT_NEAR(points[2], 10, 1e-6);
    EXPECT_EQ(points[3], HUGE_VAL);
    EXPECT_EQ(points[6], HUGE_VAL);
    EXPECT_EQ(points[7], HUGE_VAL);

    double x = 0;
    double y = 0;
    // A null source is reported as a nonzero code.
    EXPECT_NE(platform::pj_transform(nullptr, to, 1, 1, &x, &y, nullptr), 0);
}

} // namespace

namespace {

// The definition stored for an EPSG code in the program's csv/epsg table.
std::string EpsgDefinition(int code)
{
    // Returns an empty string when the table cannot be opened or lacks the code; the caller then
    // fails on the missing +towgs84.
    QFile table(platform::ProgramFolder() + "/csv/epsg");
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // The closing bracket and the blank belong to the key, so that 3092 does not match a longer
    // code such as 30921.
    const QByteArray key = "<" + QByteArray::number(code) + "> ";
    while (!table.atEnd()) {
        const QByteArray line = table.readLine().trimmed();
        if (line.startsWith(key))
            return line.mid(key.size()).replace("<>", "").trimmed().toStdString();
    }
    return {};
}

// Runs a proj-bin program on "a b" lines and gives its first two numbers per line.
std::vector<std::pair<double, double>> RunPointTool(const QString& program, const QStringList& args,
                                                    const std::vector<std::pair<double, double>>& points)
{
    // An empty result means that the program did not start or did not finish, so callers have to
    // compare the size with the number of points.
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted())
        return {};
    for (const auto& [a, b] : points)
        process.write(QString("%1 %2\n").arg(a, 0, 'f', 12).arg(b, 0, 'f', 12).toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished())
        return {};
    std::vector<std::pair<double, double>> out;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.simplified().split(' ');
        // Shorter lines are dropped, which shifts the later points; the caller's size check
        // catches this before results are matched by index.
        if (fields.size() >= 2)
            out.emplace_back(fields[0].toDouble(), fields[1].toDouble());
    }
    return out;
}

} // namespace

// Tokyo-datum systems carry +towgs84 in the table; forward and inverse must
// still project on the Tokyo datum itself, as proj and cs2cs from EPSG:4301 do.
TEST(ProjClassic, TokyoDatumSystemsProjectWithoutTheirDatumShift)
{
    struct System {
        int code;
        bool northFirst; // cs2cs gives the plane rectangular systems' axes as X north, Y east
    };
    // Codes 30161 to 30179 are the 19 plane rectangular systems, 3092 to 3096 the UTM zones 51 to
    // 55.
    std::vector<System> systems;
    for (int code = 30161; code <= 30179; ++code)
        systems.push_back({code, true});
    for (int code = 3092; code <= 3096; ++code)
        systems.push_back({code, false});

    for (const System& system : systems) {
        SCOPED_TRACE("EPSG:" + std::to_string(system.code));
        const std::string definition = EpsgDefinition(system.code);
        // Without a datum shift in the definition the test would prove nothing, so the entry must
        // have one.
        ASSERT_NE(definition.find("+towgs84="), std::string::npos) << "csv/epsg lacks the entry: " << definition;
        platform::projPJ projection = platform::pj_init_plus(definition.c_str());
        ASSERT_NE(projection, nullptr);

        // Points round the system's origin or central meridian.
        const platform::projXY origin = platform::pj_inv({0.0, 0.0}, projection);
        // For the plane rectangular systems the inverse of (0, 0) gives the origin. In UTM that
        // point lies 500 km west of the central meridian, so the meridian is computed from the
        // zone: 3092 is zone 51, 51 * 6 - 183 = 123 degrees.
        const double lon0 = system.northFirst ? origin.u / kRad : (system.code - 3092 + 51) * 6 - 183;
        const double lat0 = system.northFirst ? origin.v / kRad : 33.0;
        // The points lie on both sides of the meridian and north and south of the chosen latitude,
        // so a wrong sign shows.
        const std::vector<std::pair<double, double>> lonLat {
            {lon0 + 0.3, lat0 + 0.2}, {lon0 - 0.7, lat0 - 0.45}, {lon0 + 1.1, lat0 + 0.9}};

        const auto byProj = RunPointTool("proj", QStringList {"-f", "%.6f"} + QString::fromStdString(definition).split(' '),
                                         lonLat);
        // EPSG:4301 has latitude as its first axis, so cs2cs needs the pairs the other way round
        // than proj.
        std::vector<std::pair<double, double>> latLon;
        for (const auto& [lon, lat] : lonLat)
            latLon.emplace_back(lat, lon);
        const auto byCs2cs = RunPointTool(
            "cs2cs", {"-f", "%.6f", "EPSG:4301", QString("EPSG:%1").arg(system.code)}, latLon);
        ASSERT_EQ(byProj.size(), lonLat.size()) << "proj (proj-bin) must be installed";
        ASSERT_EQ(byCs2cs.size(), lonLat.size()) << "cs2cs (proj-bin) must be installed";

        for (std::size_t i = 0; i < lonLat.size(); ++i) {
            const auto [lon, lat] = lonLat[i];
            const platform::projXY xy = platform::pj_fwd({lon * kRad, lat * kRad}, projection);
            // Puts the cs2cs result into east, north order. For the plane rectangular systems its
            // first number is the northing.
            const double cs2csX = system.northFirst ? byCs2cs[i].second : byCs2cs[i].first;
            const double cs2csY = system.northFirst ? byCs2cs[i].first : byCs2cs[i].second;
            EXPECT_NEAR(xy.u, byProj[i].first, 1e-3) << "point " << i;
            EXPECT_NEAR(xy.v, byProj[i].second, 1e-3) << "point " << i;
            // Applying the table's datum shift here would move the points by hundreds of metres,
            // far beyond this tolerance.
            EXPECT_NEAR(xy.u, cs2csX, 1e-3) << "point " << i;
            EXPECT_NEAR(xy.v, cs2csY, 1e-3) << "point " << i;
            // Starts from the cs2cs coordinates and not from xy, so that an error in pj_fwd cannot
            // be cancelled by the same error in pj_inv.
            const platform::projLP lp = platform::pj_inv({cs2csX, cs2csY}, projection);
            EXPECT_NEAR(lp.u / kRad, lon, 1e-8) << "point " << i;
            EXPECT_NEAR(lp.v / kRad, lat, 1e-8) << "point " << i;
        }
    }
}

// A +datum stands for its shift and its ellipsoid: the projection keeps the
// ellipsoid only.
TEST(ProjClassic, DatumNamesKeepTheirEllipsoidButNotTheirShift)
{
    // The two strings differ only in +datum=potsdam against +ellps=bessel. Potsdam is defined on
    // the Bessel ellipsoid, so without its shift both must give the same coordinates.
    const char* named = "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +datum=potsdam +units=m +no_defs";
    const char* plain = "+proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 +ellps=bessel +units=m +no_defs";
    const platform::projXY a = platform::pj_fwd({9.5 * kRad, 50.2 * kRad}, platform::pj_init_plus(named));
    const platform::projXY b = platform::pj_fwd({9.5 * kRad, 50.2 * kRad}, platform::pj_init_plus(plain));
    EXPECT_NEAR(a.u, b.u, 1e-6);
    EXPECT_NEAR(a.v, b.v, 1e-6);
}
