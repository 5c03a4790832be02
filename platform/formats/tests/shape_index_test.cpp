/*
 * Checks index writing, in-memory index searching and box reading for shapefiles, with shapelib as
 * the reference. The tests work in temporary folders of their own, and the sets they need are
 * first written by shapelib, closed, and then reopened for reading. MakeShapes supplies seeded
 * random geometry, so the index file and the searches can be compared with what shapelib gives for
 * the same set. Damage is made by patching the raw bytes of a closed set before it is reopened.
 */
#include "platform/formats/shape_index.h"

#include "platform/formats/shape_box_reader.h"
#include "platform/system/handles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path)
{
    // The temporary stream is closed at the end of the statement, so the file exists on disk when
    // the function returns.
    std::ofstream(path) << "x";
}

TEST(ShapeSiblingPath, FindsTheSiblingInAnyCaseAndNamesNewOnes)
{
    // The rows need a file system that tells letter cases apart: own_case_first puts m.dbf and
    // m.DBF side by side, and other_stem_ignored relies on M.dbf being another file than m.dbf.
    static const struct {
        const char* name;
        std::vector<const char*> present;
        const char* shp;
        // Matters only when no sibling is present. In upper_exists it asks for Lower, yet the
        // existing m.DBF is the answer.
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
        // A new folder for each row, so a sibling left by an earlier row cannot be found.
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        for (const char* name : c.present)
            Touch(root / name);
        // For m.SHP with nothing present, AsPath gives m.DBF because the new extension follows the
        // case of the given one, while Lower gives m.dbf.
        EXPECT_EQ(platform::ShapeSiblingPath((root / c.shp).string(), "dbf", c.newCase), (root / c.expected).string())
            << c.name;
    }
}

// A folder occupying the index's name makes the write fail. The same open set is then indexed
// under a free name, which shows that the name was the cause and that the handle still works after
// a refusal.
TEST(WriteShapeIndex, RefusesWhenTheIndexCannotBeWrittenAndLeavesNothing)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string shp = (root / "p.shp").string();
    {
        // The inner scope closes the writer before the set is reopened; shapelib completes the
        // file headers only on closing.
        platform::ShpKeeper out(SHPCreate(shp.c_str(), SHPT_POINT));
        ASSERT_TRUE(out);
        for (int i = 0; i < 30; ++i) {
            const double x = i;
            // The same address serves for x and y, so the points lie on the diagonal: (0, 0), (1,
            // 1) and so on to (29, 29).
            platform::ShpObjectKeeper point(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &x, nullptr));
            SHPWriteObject(out.get(), -1, point.get());
        }
    }
    platform::ShpKeeper in(SHPOpen(shp.c_str(), "rb"));
    ASSERT_TRUE(in);
    fs::create_directory(root / "p.qix");
    EXPECT_FALSE(platform::WriteShapeIndex(in.get(), (root / "p.qix").string()));
    // The three entries are p.shp, p.shx and the folder p.qix itself; a leftover file would make
    // four.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3) << "no temporary file is left";

    ASSERT_TRUE(platform::WriteShapeIndex(in.get(), (root / "q.qix").string()));
    platform::QixKeeper tree(SHPOpenDiskTree((root / "q.qix").string().c_str(), nullptr));
    EXPECT_TRUE(tree);
    // A null handle is answered with false rather than used.
    EXPECT_FALSE(platform::WriteShapeIndex(nullptr, (root / "r.qix").string()));
}

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string, not an error, so callers check the size where two missing files could otherwise pass as
// equal.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `count` shapes of `type`: points scattered (with repeats) or
// squares of sizes from a hair to half the extent, a null record now and then.
void MakeShapes(const std::string& path, int type, int count, unsigned seed)
{
    // Closed when the function returns, so the caller can open the finished set straight away.
    platform::ShpKeeper out(SHPCreate(path.c_str(), type));
    // A failed assertion leaves only this function; the calling test goes on to its own check of
    // the opened set.
    ASSERT_TRUE(out);
    // The seed fixes the sequence, so a failure comes back with the same shapes on the next run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> where(-180.0, 180.0);
    // This is the exponent of a square's side, not the side: 10^-6 is a millionth and 10^2.3 just
    // under 200. Tiny squares can sink to deep nodes of the tree while large ones have to stay
    // near its root.
    std::uniform_real_distribution<double> size(-6.0, 2.3);
    for (int i = 0; i < count; ++i) {
        platform::ShpObjectKeeper shape;
        // Records 13, 110, 207 and so on are null. This is tested first, so record 110, which is
        // also a multiple of 11, becomes null and not a repeated point.
        if (i % 97 == 13) {
            shape.reset(SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr));
        } else if (type == SHPT_POINT) {
            // Points whose index is a multiple of 11 all land on (10, 20). No split of a node can
            // separate identical points, so they pile up in one place.
            const double x = i % 11 == 0 ? 10.0 : where(random);
            const double y = i % 11 == 0 ? 20.0 : where(random) / 2;
            shape.reset(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr));
        } else {
            const double x = where(random), y = where(random) / 2, s = std::pow(10.0, size(random));
            // The five vertices go up, right, down and back to the start: a closed clockwise ring,
            // the order a shapefile uses for outer rings. For SHPT_ARC the same vertices form one
            // line.
            const double xs[5] = {x, x, x + s, x + s, x};
            const double ys[5] = {y, y + s, y + s, y, y};
            shape.reset(SHPCreateSimpleObject(type, 5, xs, ys, nullptr));
        }
        ASSERT_GE(SHPWriteObject(out.get(), -1, shape.get()), 0);
    }
}

// Writes two index files from one open set, the first by WriteShapeIndex and the second by
// shapelib's create, trim and write calls, and requires the same bytes. The rows vary the number
// of shapes, their kind and the depth of the tree.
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
        // The seed depends on the count alone, so the three rows of 3000 points share the seed
        // 3076 and the same points; they differ only in depth.
        MakeShapes(shp, c.type, c.count, 76u + static_cast<unsigned>(c.count));
        platform::ShpKeeper in(SHPOpen(shp.c_str(), "rb"));
        ASSERT_TRUE(in) << c.name;
        ASSERT_TRUE(platform::WriteShapeIndex(in.get(), (root / "ours.qix").string(), c.depth)) << c.name;

        // Shapelib's tree gets an explicit depth, so a row's 0 is resolved here first. Both files
        // need the same depth, as it shapes the nodes and decides how far the shapes sink.
        const int depth = c.depth > 0 ? c.depth : platform::ShapeIndexDepth(c.count);
        platform::ShpTreeKeeper tree(SHPCreateTree(in.get(), 2, depth, nullptr, nullptr));
        ASSERT_TRUE(tree) << c.name;
        // Removes the nodes that hold nothing. Without this step shapelib would write them too,
        // and its file would differ from one that leaves them out.
        SHPTreeTrimExtraNodes(tree.get());
        ASSERT_TRUE(SHPWriteTree(tree.get(), (root / "shapelib.qix").string().c_str())) << c.name;
        const std::string ours = Bytes(root / "ours.qix");
        // The header takes 16 bytes, so even the index of an empty set must hold something after
        // it. This also keeps two unreadable files, both read as empty strings, from passing the
        // comparison below.
        EXPECT_GT(ours.size(), 16u) << c.name;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
        EXPECT_TRUE(ours == Bytes(root / "shapelib.qix")) << c.name;
    }
}

// A tree read whole into memory answers every search as the file searched
// on disk does; the hooks open nothing for writing and no missing file.
TEST(InMemoryReadHooks, SearchesFindWhatTheFileOnDiskFinds)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string shp = (root / "s.shp").string();
    const std::string qix = (root / "s.qix").string();
    MakeShapes(shp, SHPT_POLYGON, 2500, 7u);
    platform::ShpKeeper in(SHPOpen(shp.c_str(), "rb"));
    ASSERT_TRUE(in);
    ASSERT_TRUE(platform::WriteShapeIndex(in.get(), qix));
    // Four values each because SHPGetInfo fills in x, y, z and m bounds, although the index is
    // searched in x and y only.
    double min[4] = {};
    double max[4] = {};
    SHPGetInfo(in.get(), nullptr, nullptr, min, max);

    SAHooks memory = platform::InMemoryReadHooks();
    platform::QixKeeper onDisk(SHPOpenDiskTree(qix.c_str(), nullptr));
    platform::QixKeeper inMemory(SHPOpenDiskTree(qix.c_str(), &memory));
    ASSERT_TRUE(onDisk && inMemory);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(min[0], max[0]);
    std::uniform_real_distribution<double> y(min[1], max[1]);
    int found = 0;
    for (int k = 0; k < 200; ++k) {
        double low[4] = {x(random), y(random), 0, 0};
        // The width runs from 0 to 9/20 of the extent and the height from 0 to 6/14. For k = 9 the
        // box is 0.45 of the width and 2/14 of the height; for k = 0, 70 and 140 it shrinks to a
        // single point. A box may reach past the extent.
        double high[4] = {low[0] + (max[0] - min[0]) * (k % 10) / 20.0, low[1] + (max[1] - min[1]) * (k % 7) / 14.0, 0, 0};
        int diskCount = 0;
        int memoryCount = 0;
        int* diskFound = SHPSearchDiskTreeEx(onDisk.get(), low, high, &diskCount);
        int* memoryFound = SHPSearchDiskTreeEx(inMemory.get(), low, high, &memoryCount);
        // Has to stop the test on a difference: std::equal below reads diskCount entries from the
        // second array without knowing its length.
        ASSERT_EQ(memoryCount, diskCount) << k;
        found += diskCount;
        // The order of the ids is compared too, not only which ones were found.
        EXPECT_TRUE(std::equal(diskFound, diskFound + diskCount, memoryFound)) << k;
        // Shapelib allocates the result with malloc and hands it to the caller, so it is released
        // with free.
        std::free(diskFound);
        std::free(memoryFound);
    }
    // Guards against agreement on nothing: the 200 searches together must find more than 2500 ids,
    // above 12 on average.
    EXPECT_GT(found, 2500);

    // A file cut short reads as far as it goes, as on disk.
    fs::resize_file(qix, fs::file_size(qix) / 2);
    platform::QixKeeper cutOnDisk(SHPOpenDiskTree(qix.c_str(), nullptr));
    platform::QixKeeper cutInMemory(SHPOpenDiskTree(qix.c_str(), &memory));
    // Refusing the cut file is as acceptable as opening it, provided that both ways do the same.
    ASSERT_EQ(!cutOnDisk, !cutInMemory);
    if (cutOnDisk) {
        int diskCount = 0;
        int memoryCount = 0;
        // Searching the whole extent reaches as much of the tree as the cut file still holds. Only
        // the counts are compared, so the id arrays are released at once.
        std::free(SHPSearchDiskTreeEx(cutOnDisk.get(), min, max, &diskCount));
        std::free(SHPSearchDiskTreeEx(cutInMemory.get(), min, max, &memoryCount));
        EXPECT_EQ(memoryCount, diskCount);
    }

    // The file exists and could be read, so these two refusals come from the mode alone; the third
    // comes from the missing file.
    EXPECT_EQ(memory.FOpen(qix.c_str(), "rb+"), nullptr);
    EXPECT_EQ(memory.FOpen(qix.c_str(), "wb"), nullptr);
    EXPECT_EQ(memory.FOpen((root / "none.qix").string().c_str(), "rb"), nullptr);
}

// Sets whose .shp lost its tail or whose .shx gives records too short for
// their headers: those records give no box, the others theirs, and the
// index holds the readable ones.
TEST(ShapeBoxReader, DamagedSetsGiveNoBoxForCutRecordsAndIndexTheRest)
{
    enum class Damage { None, ShpCut, PolygonLengthTooSmall, PointLengthTooSmall };
    static const struct {
        const char* name;
        int type;
        Damage damage;
        std::vector<char> readable; // of records 0..3, then ids -1 and 4
    } cases[] = {
        {"intact_polygons", SHPT_POLYGON, Damage::None, {1, 1, 1, 1, 0, 0}},
        {"shp_cut_in_record_2", SHPT_POLYGON, Damage::ShpCut, {1, 1, 0, 0, 0, 0}},
        {"polygon_shorter_than_its_box", SHPT_POLYGON, Damage::PolygonLengthTooSmall, {1, 0, 1, 1, 0, 0}},
        {"point_shorter_than_its_point", SHPT_POINT, Damage::PointLengthTooSmall, {1, 0, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const std::string shp = (root / "d.shp").string();
        {
            // The scope ends before the bytes are read back, since the files are complete only
            // once the writer has closed.
            platform::ShpKeeper out(SHPCreate(shp.c_str(), c.type));
            for (int i = 0; i < 4; ++i) {
                // Squares at x = 0, 10, 20 and 30, each 5 wide. A point set uses only the first
                // vertex, so record i has xMin = 10 * i in both kinds of set.
                const double xs[5] = {i * 10.0, i * 10.0, i * 10.0 + 5, i * 10.0 + 5, i * 10.0};
                const double ys[5] = {0, 5, 5, 0, 0};
                platform::ShpObjectKeeper shape(SHPCreateSimpleObject(c.type, c.type == SHPT_POINT ? 1 : 5, xs, ys,
                                                                      nullptr));
                ASSERT_GE(SHPWriteObject(out.get(), -1, shape.get()), 0) << c.name;
            }
        }
        std::string shx = Bytes(root / "d.shx");
        std::string main = Bytes(root / "d.shp");
        // Joins four bytes, highest first, as shapefiles store offsets and lengths. The casts to
        // unsigned char keep a byte of 0x80 or more from being sign-extended and spoiling the
        // higher bytes.
        const auto word = [](const std::string& b, std::size_t at) {
            return (static_cast<unsigned char>(b[at]) << 24 | static_cast<unsigned char>(b[at + 1]) << 16
                    | static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]));
        };
        // After the 100-byte header the .shx has 8 bytes per record: the offset, then the length,
        // both counted in 16-bit words. For record 1 this overwrites bytes 112 to 115 and leaves
        // the .shp as it is.
        const auto setLength = [&](int record, unsigned words) {
            for (int k = 0; k < 4; ++k)
                shx[100 + 8 * record + 4 + k] = static_cast<char>(words >> (24 - 8 * k) & 0xFF);
        };
        switch (c.damage) {
        case Damage::None: break;
        // Byte 116 of the .shx holds the offset of record 2 in words. A square's record takes 136
        // bytes, so record 2 starts at 100 + 272 = 372 and the file is cut to 392: the record
        // header, the type and xMin remain. Record 3 is lost altogether.
        case Damage::ShpCut: main.resize(static_cast<std::size_t>(word(shx, 100 + 16)) * 2 + 20); break;
        case Damage::PolygonLengthTooSmall: setLength(1, 10); break; // 20 bytes: type and half a box
        case Damage::PointLengthTooSmall: setLength(1, 6); break;    // 12 bytes: type and x
        }
        // Both files are rewritten from the start and closed at the end of their statements,
        // before the set is opened again.
        std::ofstream(root / "d.shx", std::ios::binary) << shx;
        std::ofstream(root / "d.shp", std::ios::binary) << main;

        SAHooks hooks = platform::QuietShapeHooks();
        platform::ShpKeeper in(SHPOpenLL(shp.c_str(), "rb", &hooks));
        ASSERT_TRUE(in) << c.name;
        std::vector<char> readable;
        // The results are parallel to the requested ids, not indexed by record. The ids -1 and 4
        // lie just outside the four records and have to be reported as unreadable.
        const std::vector<platform::ShapeBox> boxes
            = platform::ReadShapeBoxes(in.get(), {0, 1, 2, 3, -1, 4}, readable);
        EXPECT_EQ(readable, c.readable) << c.name;
        // Only the first four places have i equal to the record id, which the expected xMin relies
        // on. Boxes of unreadable records are not looked at.
        for (std::size_t i = 0; i < 4; ++i) {
            if (readable[i]) {
                EXPECT_EQ(boxes[i].xMin, i * 10.0) << c.name << " record " << i;
                EXPECT_EQ(boxes[i].type, c.type) << c.name << " record " << i;
            }
        }
        ASSERT_TRUE(platform::WriteShapeIndex(in.get(), (root / "d.qix").string())) << c.name;
        const std::string qix = Bytes(root / "d.qix");
        ASSERT_GE(qix.size(), 16u) << c.name;
        int indexed = 0;
        // The number of indexed shapes is stored at byte 8 of the header. Copying the bytes avoids
        // reading an int from an address that may not be aligned for it.
        std::memcpy(&indexed, qix.data() + 8, 4);
        // The four rows expect 4, 2, 3 and 3 shapes.
        EXPECT_EQ(indexed, std::count(c.readable.begin(), c.readable.end(), 1)) << c.name;
    }
}

} // namespace
