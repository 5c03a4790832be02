/*
 * Checks two things against real files in temporary folders: how the file beside a .shp is found
 * or named, and how the spatial index of a shapefile is written. The index tests first write a
 * shapefile through shapelib, close it, and reopen it read-only before handing it to the index
 * writer. The main proof is a byte comparison with the tree shapelib builds from the same open
 * file at the same depth, so any difference in node order, bounds or trimming shows.
 */
#include "platform/shape_index.h"

#include "platform/handles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

TEST(ShapeSiblingPath, FindsTheSiblingInAnyCaseAndNamesNewOnes)
{
    // Both names of own_case_first can exist together only on a case-sensitive file system. There
    // m.SHP finds m.DBF and not m.dbf, because the case of the path's own extension is tried
    // first. In other_stem_ignored only the extension may differ in case: M.dbf does not belong to
    // m.shp.
    static const struct {
        const char* name;
        std::vector<const char*> present;
        const char* shp;
        platform::SiblingCase newCase;
        const char* expected;
    } cases[] = {
        {"lower_exists", {"m.dbf"}, "m.SHP", platform::SiblingCase::AsPath, "m.dbf"},
        {"upper_exists", {"m.DBF"}, "m.shp", platform::SiblingCase::Lower, "m.DBF"},
        {"mixed_exists", {"m.Dbf"}, "m.shp", platform::SiblingCase::Lower, "m.Dbf"},
        {"own_case_first", {"m.dbf", "m.DBF"}, "m.SHP", platform::SiblingCase::AsPath, "m.DBF"},
        {"new_lower", {}, "m.SHP", platform::SiblingCase::Lower, "m.dbf"},
        {"new_as_path", {}, "m.SHP", platform::SiblingCase::AsPath, "m.DBF"},
        {"other_stem_ignored", {"M.dbf"}, "m.shp", platform::SiblingCase::Lower, "m.dbf"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        for (const char* name : c.present)
            Touch(root / name);
        EXPECT_EQ(platform::ShapeSiblingPath((root / c.shp).string(), "dbf", c.newCase), (root / c.expected).string())
            << c.name;
    }
}

TEST(WriteShapeIndex, RefusesWhenTheIndexCannotBeWrittenAndLeavesNothing)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string shp = (root / "p.shp").string();
    {
        // The block closes the new file before it is opened for reading, since SHPClose writes the
        // final header.
        platform::ShpKeeper out(SHPCreate(shp.c_str(), SHPT_POINT));
        ASSERT_TRUE(out);
        for (int i = 0; i < 30; ++i) {
            const double x = i;
            platform::ShpObjectKeeper point(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &x, nullptr));
            SHPWriteObject(out.get(), -1, point.get());
        }
    }
    platform::ShpKeeper in(SHPOpen(shp.c_str(), "rb"));
    ASSERT_TRUE(in);
    // A folder under the index's name makes the write fail whatever rights the user running the
    // test has.
    fs::create_directory(root / "p.qix");
    EXPECT_FALSE(platform::WriteShapeIndex(in.get(), (root / "p.qix").string()));
    // The three entries are p.shp, p.shx and the folder p.qix itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3) << "no temporary file is left";

    // The same handle serves again, so a refused write must leave the open shapefile usable.
    ASSERT_TRUE(platform::WriteShapeIndex(in.get(), (root / "q.qix").string()));
    platform::QixKeeper tree(SHPOpenDiskTree((root / "q.qix").string().c_str(), nullptr));
    EXPECT_TRUE(tree);
    EXPECT_FALSE(platform::WriteShapeIndex(nullptr, (root / "r.qix").string()));
}

std::string Bytes(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `count` shapes of `type`: points scattered (with repeats) or
// squares of sizes from a hair to half the extent, a null record now and then.
void MakeShapes(const std::string& path, int type, int count, unsigned seed)
{
    platform::ShpKeeper out(SHPCreate(path.c_str(), type));
    ASSERT_TRUE(out);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> where(-180.0, 180.0);
    // These are exponents of ten: sides run from 0.000001 to about 200 units.
    std::uniform_real_distribution<double> size(-6.0, 2.3);
    for (int i = 0; i < count; ++i) {
        platform::ShpObjectKeeper shape;
        // Records 13, 110, 207 and so on are null shapes, which have no bounds to place in a tree.
        // The test comes first, so record 110 is null although it is also a multiple of 11.
        if (i % 97 == 13) {
            shape.reset(SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr));
        } else if (type == SHPT_POINT) {
            // Every eleventh point lies on (10, 20): no number of splits can part these, so they
            // pile up in one node.
            const double x = i % 11 == 0 ? 10.0 : where(random);
            const double y = i % 11 == 0 ? 20.0 : where(random) / 2;
            shape.reset(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr));
        } else {
            const double x = where(random), y = where(random) / 2, s = std::pow(10.0, size(random));
            // The fifth vertex repeats the first to close the ring, and the order up, right, down
            // is clockwise, as an outer ring of a shapefile must be. For SHPT_ARC the same
            // vertices are a plain line.
            const double xs[5] = {x, x, x + s, x + s, x};
            const double ys[5] = {y, y + s, y + s, y, y};
            shape.reset(SHPCreateSimpleObject(type, 5, xs, ys, nullptr));
        }
        // In a helper an ASSERT leaves only the helper; the calling test goes on.
        ASSERT_GE(SHPWriteObject(out.get(), -1, shape.get()), 0);
    }
}

TEST(WriteShapeIndex, WritesTheTreeShapelibWouldWriteByteForByte)
{
    static const struct {
        const char* name;
        int type;
        int count;
        int depth; // 0: the count's own depth
    } cases[] = {
        {"empty", SHPT_POINT, 0, 0},
        {"one_point", SHPT_POINT, 1, 0},
        {"points", SHPT_POINT, 3000, 0},
        {"points_deep", SHPT_POINT, 3000, 17},
        {"points_shallow", SHPT_POINT, 3000, 3},
        {"polygons_of_all_sizes", SHPT_POLYGON, 2500, 0},
        {"lines_deep", SHPT_ARC, 800, 14},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const std::string shp = (root / "s.shp").string();
        MakeShapes(shp, c.type, c.count, 76u + static_cast<unsigned>(c.count));
        platform::ShpKeeper in(SHPOpen(shp.c_str(), "rb"));
        ASSERT_TRUE(in) << c.name;
        ASSERT_TRUE(platform::WriteShapeIndex(in.get(), (root / "ours.qix").string(), c.depth)) << c.name;

        // A depth of 0 lets the writer choose, so the reference tree must be given the depth that
        // choice comes to.
        const int depth = c.depth > 0 ? c.depth : platform::ShapeIndexDepth(c.count);
        platform::ShpTreeKeeper tree(SHPCreateTree(in.get(), 2, depth, nullptr, nullptr));
        ASSERT_TRUE(tree) << c.name;
        SHPTreeTrimExtraNodes(tree.get());
        ASSERT_TRUE(SHPWriteTree(tree.get(), (root / "shapelib.qix").string().c_str())) << c.name;
        const std::string ours = Bytes(root / "ours.qix");
        // Two missing files would both read as empty and compare equal; the size rules that out.
        EXPECT_GT(ours.size(), 16u) << c.name;
        EXPECT_TRUE(ours == Bytes(root / "shapelib.qix")) << c.name;
    }
}

} // namespace
