#include "tools/common/geos_exchange.h"

#include "tools/common/tests/shape_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using shapefixture::ToolOutput;
using toolcommon::GeosGeometryKeeper;
using toolcommon::GeosSession;

namespace {

using Ring = std::vector<std::pair<double, double>>;

// An in-memory record of the given parts, stored as given (no closing, no rewinding).
platform::ShpObjectKeeper Record(int type, const std::vector<Ring>& parts)
{
    std::vector<int> starts;
    std::vector<double> xs, ys;
    for (const Ring& ring : parts) {
        starts.push_back(static_cast<int>(xs.size()));
        for (auto [x, y] : ring) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    return platform::ShpObjectKeeper(SHPCreateObject(type, -1, static_cast<int>(parts.size()), starts.data(), nullptr,
                                                     static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr,
                                                     nullptr));
}

// Clockwise (a shell) and counter-clockwise (a hole) squares.
Ring Shell(double x, double y, double size)
{
    return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}};
}
Ring Hole(double x, double y, double size)
{
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}};
}

std::string Wkt(const GeosSession& geos, const GEOSGeometry* geometry)
{
    if (!geometry)
        return "none";
    GEOSWKTWriter* writer = GEOSWKTWriter_create_r(geos.Handle());
    GEOSWKTWriter_setTrim_r(geos.Handle(), writer, 1);
    char* text = GEOSWKTWriter_write_r(geos.Handle(), writer, geometry);
    std::string result = text;
    GEOSFree_r(geos.Handle(), text);
    GEOSWKTWriter_destroy_r(geos.Handle(), writer);
    return result;
}

GeosGeometryKeeper FromWkt(const GeosSession& geos, const char* wkt)
{
    GEOSWKTReader* reader = GEOSWKTReader_create_r(geos.Handle());
    GeosGeometryKeeper g = geos.Keep(GEOSWKTReader_read_r(geos.Handle(), reader, wkt));
    GEOSWKTReader_destroy_r(geos.Handle(), reader);
    return g;
}

TEST(GeosBuilders, RecordsBecomeGeometriesOfTheirKind)
{
    GeosSession geos;
    static const struct {
        const char* name;
        int type;
        std::vector<Ring> parts;
        const char* wkt;
    } cases[] = {
        {"one point", SHPT_POINT, {{{1, 2}}}, "POINT (1 2)"},
        {"three points", SHPT_POINT, {{{1, 2}, {3, 4}, {5, 6}}}, "MULTIPOINT (1 2, 3 4, 5 6)"},
        {"no point", SHPT_POINT, {}, "MULTIPOINT EMPTY"},
        {"one-part line", SHPT_ARC, {{{0, 0}, {1, 1}, {2, 0}}}, "LINESTRING (0 0, 1 1, 2 0)"},
        {"three-part line",
         SHPT_ARC,
         {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}, {{4, 4}, {5, 5}}},
         "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3), (4 4, 5 5))"},
        {"counter-clockwise single ring is still a shell",
         SHPT_POLYGON,
         {Hole(0, 0, 1)},
         "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))"},
        {"shell, hole, hole",
         SHPT_POLYGON,
         {Shell(0, 0, 10), Hole(1, 1, 1), Hole(5, 5, 1)},
         "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1), (5 5, 6 5, 6 6, 5 6, 5 5))"},
        {"one shell takes a hole before it",
         SHPT_POLYGON,
         {Hole(1, 1, 1), Shell(0, 0, 10)},
         "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1))"},
        {"two shells each take their holes",
         SHPT_POLYGON,
         {Shell(0, 0, 10), Hole(1, 1, 1), Shell(20, 0, 10), Hole(21, 1, 1)},
         "MULTIPOLYGON (((0 0, 0 10, 10 10, 10 0, 0 0), (1 1, 2 1, 2 2, 1 2, 1 1)), "
         "((20 0, 20 10, 30 10, 30 0, 20 0), (21 1, 22 1, 22 2, 21 2, 21 1)))"},
        {"leading hole of two shells is dropped",
         SHPT_POLYGON,
         {Hole(1, 1, 1), Shell(0, 0, 10), Shell(20, 0, 10)},
         "MULTIPOLYGON (((0 0, 0 10, 10 10, 10 0, 0 0)), ((20 0, 20 10, 30 10, 30 0, 20 0)))"},
        {"ring of two distinct points dropped",
         SHPT_POLYGON,
         {Shell(0, 0, 1), {{5, 5}, {6, 6}, {5, 5}}},
         "POLYGON ((0 0, 0 1, 1 1, 1 0, 0 0))"},
        {"ring within the area band dropped",
         SHPT_POLYGON,
         {Shell(0, 0, 1), Shell(5, 5, 2e-4)},
         "POLYGON ((0 0, 0 1, 1 1, 1 0, 0 0))"},
        {"no shell at all", SHPT_POLYGON, {Hole(0, 0, 1), Hole(3, 3, 1)}, "MULTIPOLYGON EMPTY"},
    };
    for (const auto& c : cases) {
        platform::ShpObjectKeeper record = Record(c.type, c.parts);
        GeosGeometryKeeper g = toolcommon::BuildGeosShape(geos.Handle(), *record, c.type);
        EXPECT_EQ(Wkt(geos, g.get()), c.wkt) << c.name;
    }
    EXPECT_EQ(geos.ErrorCount(), 0);
}

TEST(GeosBuilders, RefusedRingIsRecordedWithTheContextAndTheRunGoesOn)
{
    GeosSession geos;
    geos.Context().sourcePath = "a.shp";
    geos.Context().secondPath = "b.shp";
    geos.Context().shapeNumber = 7;
    geos.Context().stage = 1;
    static const struct {
        const char* name;
        std::vector<Ring> parts;
    } cases[] = {
        {"unclosed single ring", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}},
        {"unclosed ring among others", {Shell(0, 0, 10), {{1, 1}, {2, 1}, {2, 2}, {1, 2}}}},
    };
    int errors = 0;
    for (const auto& c : cases) {
        platform::ShpObjectKeeper record = Record(SHPT_POLYGON, c.parts);
        EXPECT_FALSE(toolcommon::BuildGeosPolygons(geos.Handle(), *record)) << c.name;
        EXPECT_EQ(geos.ErrorCount(), ++errors) << c.name;
    }
    ASSERT_FALSE(geos.FirstErrors().empty());
    const toolcommon::GeosErrorRecord& first = geos.FirstErrors().front();
    EXPECT_NE(first.message.find("LinearRing"), std::string::npos) << first.message;
    EXPECT_EQ(first.sourcePath, "a.shp");
    EXPECT_EQ(first.secondPath, "b.shp");
    EXPECT_EQ(first.shapeNumber, 7);
    EXPECT_EQ(first.stage, 1);
    // The session still works after the errors.
    platform::ShpObjectKeeper good = Record(SHPT_POLYGON, {Shell(0, 0, 1)});
    EXPECT_TRUE(toolcommon::BuildGeosPolygons(geos.Handle(), *good));
}

TEST(RingOrientation, SignOfTheDoubledArea)
{
    platform::ShpObjectKeeper record = Record(SHPT_POLYGON, {Shell(0, 0, 1), Hole(0, 0, 1), {{0, 0}, {1, 1}}});
    EXPECT_EQ(toolcommon::RingOrientation(*record, 0, 5), 1);
    EXPECT_EQ(toolcommon::RingOrientation(*record, 5, 10), -1);
    EXPECT_EQ(toolcommon::RingOrientation(*record, 10, 12), 0);
}

// shpdump's record lines, whitespace simplified: "Shape:0 (Polygon) nVertices=5, nParts=1".
QStringList ShapeLines(const QString& shpPath)
{
    QStringList out;
    for (const QString& line : QString::fromUtf8(ToolOutput("shpdump", {"-validate", shpPath})).split('\n'))
        if (line.startsWith("Shape:"))
            out << line.simplified();
    return out;
}

TEST(GeosWriters, OneRecordPerMemberOfTheFilesKind)
{
    GeosSession geos;
    QTemporaryDir dir;
    static const struct {
        const char* name;
        int fileType;
        const char* wkt;
        int written;
        std::vector<const char*> shapes; // start of each shpdump record line
    } cases[] = {
        {"multipolygon, second with a hole",
         SHPT_POLYGON,
         "MULTIPOLYGON (((0 0, 0 1, 1 1, 1 0, 0 0)), ((5 5, 5 9, 9 9, 9 5, 5 5), (6 6, 7 6, 7 7, 6 7, 6 6)))",
         2,
         {"Shape:0 (Polygon) nVertices=5, nParts=1", "Shape:1 (Polygon) nVertices=10, nParts=2"}},
        {"multilinestring",
         SHPT_ARC,
         "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 2))",
         2,
         {"Shape:0 (Arc) nVertices=2, nParts=1", "Shape:1 (Arc) nVertices=3, nParts=1"}},
        {"multipoint",
         SHPT_POINT,
         "MULTIPOINT ((1 2), (3 4))",
         2,
         {"Shape:0 (Point) nVertices=1, nParts=0", "Shape:1 (Point) nVertices=1, nParts=0"}},
        {"collection keeps only the polygons",
         SHPT_POLYGON,
         "GEOMETRYCOLLECTION (LINESTRING (0 0, 1 1), POLYGON ((0 0, 0 1, 1 1, 1 0, 0 0)), POINT (3 3))",
         1,
         {"Shape:0 (Polygon) nVertices=5, nParts=1"}},
        {"lines into a polygon file", SHPT_POLYGON, "LINESTRING (0 0, 1 1)", 0, {}},
        {"empty polygon", SHPT_POLYGON, "POLYGON EMPTY", 0, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString("w%1.shp").arg(n++));
        {
            platform::ShpKeeper shp(SHPCreate(path.toUtf8().constData(), c.fileType));
            ASSERT_TRUE(shp);
            GeosGeometryKeeper g = FromWkt(geos, c.wkt);
            ASSERT_TRUE(g) << c.name;
            EXPECT_EQ(toolcommon::WriteGeosGeometry(geos.Handle(), shp.get(), g.get()), c.written) << c.name;
        }
        const QStringList lines = ShapeLines(path);
        ASSERT_EQ(lines.size(), static_cast<int>(c.shapes.size())) << c.name << ": " << lines.join('|').toStdString();
        for (std::size_t i = 0; i < c.shapes.size(); ++i)
            EXPECT_TRUE(lines[static_cast<int>(i)].startsWith(c.shapes[i]))
                << c.name << ": " << lines[static_cast<int>(i)].toStdString();
    }
}

TEST(GeosWriters, RingsAreRewoundIntoTheShapeOrder)
{
    GeosSession geos;
    QTemporaryDir dir;
    const std::string path = dir.filePath("r.shp").toStdString();
    {
        platform::ShpKeeper shp(SHPCreate(path.c_str(), SHPT_POLYGON));
        // GEOS order: counter-clockwise shell, clockwise hole.
        GeosGeometryKeeper g = FromWkt(geos, "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 1 2, 2 2, 2 1, 1 1))");
        toolcommon::WriteGeosPolygons(geos.Handle(), shp.get(), g.get());
    }
    platform::ShpKeeper shp(SHPOpen(path.c_str(), "rb"));
    platform::ShpObjectKeeper record(SHPReadObject(shp.get(), 0));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->nParts, 2);
    EXPECT_EQ(toolcommon::RingOrientation(*record, 0, record->panPartStart[1]), 1);
    EXPECT_EQ(toolcommon::RingOrientation(*record, record->panPartStart[1], record->nVertices), -1);
}

double Area(const GeosSession& geos, const GEOSGeometry* g)
{
    double area = -1;
    GEOSArea_r(geos.Handle(), g, &area);
    return area;
}

TEST(RepairAndSimplify, Modes)
{
    GeosSession geos;
    static const struct {
        const char* name;
        const char* wkt;
        int mode;
        double tolerance;
        const char* expected;
    } cases[] = {
        {"valid polygon, repair only", "POLYGON ((0 0, 0 1, 1 1, 1 0, 0 0))", 0, 0.01,
         "POLYGON ((0 0, 0 1, 1 1, 1 0, 0 0))"},
        {"negative mode keeps even an invalid one", "POLYGON ((0 0, 2 2, 2 0, 0 2, 0 0))", -1, 0.01,
         "POLYGON ((0 0, 2 2, 2 0, 0 2, 0 0))"},
        {"line, both simplifications", "LINESTRING (0 0, 1 0.001, 2 0, 3 5)", 2, 0.01, "LINESTRING (0 0, 2 0, 3 5)"},
        {"line, plain simplification", "LINESTRING (0 0, 1 0.001, 2 0)", 1, 0.01, "LINESTRING (0 0, 2 0)"},
    };
    for (const auto& c : cases) {
        GeosGeometryKeeper g = toolcommon::RepairAndSimplify(geos.Handle(), FromWkt(geos, c.wkt), c.tolerance, c.mode);
        EXPECT_EQ(Wkt(geos, g.get()), c.expected) << c.name;
    }
    // A bow tie is replaced by its zero-width buffer: valid, one triangle kept.
    GeosGeometryKeeper bowTie = FromWkt(geos, "POLYGON ((0 0, 2 2, 2 0, 0 2, 0 0))");
    GeosGeometryKeeper expected = geos.Keep(GEOSBuffer_r(geos.Handle(), bowTie.get(), 0.0, 8));
    GeosGeometryKeeper repaired = toolcommon::RepairAndSimplify(geos.Handle(), std::move(bowTie), 0.01, 0);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(GEOSisValid_r(geos.Handle(), repaired.get()), 1);
    EXPECT_EQ(GEOSEquals_r(geos.Handle(), repaired.get(), expected.get()), 1);
    EXPECT_NEAR(Area(geos, repaired.get()), 1.0, 1e-12);
}

TEST(WorkingTolerance, LongitudeLatitudeBounds)
{
    static const struct {
        const char* name;
        double xMin, yMin, xMax, yMax;
        double expected;
    } cases[] = {
        {"whole world", -180, -90, 180, 90, 1e-6},
        {"Japan", 122.9, 24.0, 153.9, 45.5, 1e-6},
        {"world with rounding noise", -180.00000000000003, -90.00000000000001, 180.00000000000006, 83.6, 1e-6},
        {"x beyond 180", -180, -90, 180.5, 90, 0.01},
        {"x beyond 180 by more than noise", -180, -90, 180.000001, 90, 0.01},
        {"y below -90", 0, -90.1, 1, 1, 0.01},
        {"plane coordinates", -50000, -120000, 30000, 20000, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::WorkingTolerance(c.xMin, c.yMin, c.xMax, c.yMax), c.expected) << c.name;
}

} // namespace
