/*
 * Checks how CShpFile opens a data set and what it then knows of it: header facts, record counts,
 * the .qix index, ring tests, pen scaling and the property list. OpenShape is the way in for most
 * tests; it opens the .shp and .dbf and keeps, rebuilds or does without the index, which
 * QueryShapeIds then searches. Expected answers come from other tools reading the same files:
 * ogrinfo for the facts, shptreedump for the index and shapelib for the boxes of single shapes.
 * Several tests damage, lock, rename or remove files between two openings, so the order of their
 * steps matters.
 */
#include "viewer/shape/shp_file.h"

#include "platform/formats/shape_index.h"
#include "platform/system/handles.h"
#include "platform/testing/hand_made_index.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/device_context.h"
#include "viewer/shape/tests/shape_test_tools.h"

#include <QDialog>
#include <QImage>
#include <QPrinter>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;
using shapetest::GridPoints;
using shapetest::MakePointShape;
using shapetest::MakeShapeFromCsv;
using shapetest::UnwritableFile;

namespace {

// Of the index's candidates, those whose shape (as shapelib reads it in
// full) has a box meeting the query's: what a view needs drawn.
std::vector<int> MeetingBox(const std::string& shp, const std::vector<int>& candidates, double minX, double minY,
                            double maxX, double maxY)
{
    platform::ShpKeeper file(SHPOpen(shp.c_str(), "rb"));
    std::vector<int> kept;
    for (const int id : candidates) {
        // A file that does not open or a record that cannot be read gives a null shape, which is
        // left out. The keeper frees the shape on each turn.
        platform::ShpObjectKeeper shape(file ? SHPReadObject(file.get(), id) : nullptr);
        // Boxes that merely touch count as meeting, so a query of zero size such as (106, 35) to
        // (106, 35) still finds the point there.
        if (shape && shape->dfXMax >= minX && shape->dfXMin <= maxX && shape->dfYMax >= minY && shape->dfYMin <= maxY)
            kept.push_back(id);
    }
    return kept;
}

// Works on its own copy. Record numbers come out of an index in the order of its nodes, so lists
// are sorted before they are compared.
std::vector<int> Sorted(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

int OpenFileCount()
{
    int count = 0;
    // The directory being listed is itself an open descriptor and is counted too. It adds the same
    // to each call, so the numbers are good for comparing with each other, not as absolute counts.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The depth field of an index file's header.
int IndexFileDepth(const std::string& qix)
{
    std::ifstream in(qix, std::ios::binary);
    // Zeroed first, so an index that is missing or too short reads as depth 0, which no expected
    // value equals.
    unsigned char header[16] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // The four bytes from offset 12 are put together with the lowest first: 5, 0, 0, 0 is depth 5.
    return header[12] | header[13] << 8 | header[14] << 16 | header[15] << 24;
}

std::string Qix(const std::string& shp)
{
    // Swaps the last three characters, so the path has to end in a three-letter extension: "p.shp"
    // gives "p.qix".
    return shp.substr(0, shp.size() - 3) + "qix";
}

TEST(CShpFile, ADbfHeaderClaimingMoreRecordsThanTheFileHoldsCountsOnlyThoseThere)
{
    QTemporaryDir dir;
    const std::string shp = MakeShapeFromCsv(dir, "claims", "id,WKT\n1,\"POINT (1 2)\"\n2,\"POINT (3 4)\"\n",
                                             "Integer(5),WKT\n");
    const std::string dbf = shp.substr(0, shp.size() - 3) + "dbf";
    {
        // Opened for reading and writing together, which keeps the contents; writing alone would
        // empty the file. The block closes the stream, so the changed bytes are on disk before the
        // layer opens the table.
        std::fstream file(dbf, std::ios::in | std::ios::out | std::ios::binary);
        const unsigned char claim[4] = {0x00, 0x00, 0x00, 0x40}; // 2^30 records
        // A .dbf header keeps its record count in the four bytes from offset 4, lowest byte first.
        file.seekp(4);
        file.write(reinterpret_cast<const char*>(claim), sizeof claim);
    }
    CShpFile file;
    ASSERT_EQ(file.OpenShape(shp, "rb"), TRUE);
    // The count has to follow from the two records present; taking 2^30 from the header would send
    // later loops far past the end of the file.
    EXPECT_EQ(file.RecordCount, 2);
}

TEST(CShpFile, HeaderFactsEqualOgrInfo)
{
    // The second geometries reach to negative coordinates in the line, polygon and multipoint
    // cases, so bounds that started from 0 instead of the first shape would not pass unnoticed for
    // those with a far corner elsewhere.
    static const struct {
        const char* name;
        const char* first;
        const char* second;
        int type;
        const char* typeName;
        const char* ogrGeometry;
    } cases[] = {
        {"point", "POINT (139.7 35.6)", "POINT (135.5 34.7)", 1, "SHPT_POINT", "Point"},
        {"line", "LINESTRING (0 0,10 5)", "LINESTRING (-3 1,4 8)", 3, "SHPT_ARC", "Line String"},
        {"polygon", "POLYGON ((0 0,10 0,10 10,0 10,0 0))", "POLYGON ((20 -5,30 -5,25 3,20 -5))", 5,
         "SHPT_POLYGON", "Polygon"},
        {"multipoint", "MULTIPOINT ((1 2),(3 4))", "MULTIPOINT ((-1 -2))", 8, "", "Multi Point"},
        {"point_z", "POINT Z (1 2 3)", "POINT Z (5 6 7)", 11, "SHPT_POINTZ", "3D Point"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string shp = MakeShapeFromCsv(
            dir, c.name, QString("id,label,WKT\n1,a,\"%1\"\n2,b,\"%2\"\n").arg(c.first, c.second),
            "Integer(5),String(8),WKT\n");
        CShpFile file;
        ASSERT_EQ(file.OpenShape(shp, "rb+"), TRUE) << c.name;
        const shapetest::OgrSummary ogr = shapetest::OgrInfoSummary(shp);
        EXPECT_EQ(file.ShapeType, c.type) << c.name;
        EXPECT_EQ(ogr.geometry, c.ogrGeometry) << c.name;
        EXPECT_EQ(file.ShapeCount, ogr.featureCount) << c.name;
        EXPECT_EQ(file.RecordCount, ogr.featureCount) << c.name;
        // Bounds are in world coordinates with y upwards, so bottom is the smallest y and top the
        // largest. The small tolerance is for ogrinfo's printed decimals.
        EXPECT_NEAR(file.Bounds.left, ogr.minX, 1e-6) << c.name;
        EXPECT_NEAR(file.Bounds.bottom, ogr.minY, 1e-6) << c.name;
        EXPECT_NEAR(file.Bounds.right, ogr.maxX, 1e-6) << c.name;
        EXPECT_NEAR(file.Bounds.top, ogr.maxY, 1e-6) << c.name;
        EXPECT_TRUE(file.HasIndex()) << c.name;
        // No index was made beforehand, so opening the data set is what wrote it.
        EXPECT_TRUE(fs::exists(Qix(shp))) << c.name;
        EXPECT_EQ(QFile::permissions(QString::fromStdString(Qix(shp))), QFile::permissions(QString::fromStdString(shp)))
            << c.name << ": the index gets the usual file mode";

        QTreeWidget list;
        // Without an owner window there is no title to set; the list is filled all the same.
        ASSERT_EQ(file.FillInfoList(&list, nullptr), TRUE) << c.name;
        EXPECT_EQ(list.topLevelItem(2)->text(3), QString::number(c.type)) << c.name;
        EXPECT_EQ(list.topLevelItem(2)->text(4), c.typeName) << c.name;
        ASSERT_EQ(file.FieldCount, static_cast<int>(ogr.fields.size())) << c.name;
        for (int i = 0; i < file.FieldCount; ++i) {
            // The rows 0 to 11 are facts and headings, so field i stands in row 12 + i. In these
            // rows column 3 is the width and column 4 the decimals, while in row 2 they are the
            // value and its name.
            const QTreeWidgetItem* field = list.topLevelItem(12 + i);
            EXPECT_EQ(field->text(1), ogr.fields[i].name) << c.name;
            EXPECT_EQ(field->text(3), QString::number(ogr.fields[i].width)) << c.name;
            EXPECT_EQ(field->text(4), QString::number(ogr.fields[i].decimals)) << c.name;
        }
    }
}

TEST(CShpFile, IndexDepthGrowsWithTheShapeCount)
{
    // The last count for a depth is 2^(depth + 3) - 8: 24 for 2, 56 for 3, 120 for 4, 248 for 5
    // and 67108856 for 23. One shape more takes the next depth, up to 24, where it stays however
    // large the count is.
    static const struct {
        const char* name;
        long long count;
        int depth;
    } cases[] = {
        {"empty", 0, 2},          {"24", 24, 2},      {"25", 25, 3},       {"56", 56, 3},
        {"57", 57, 4},            {"120", 120, 4},    {"121", 121, 5},     {"248", 248, 5},
        {"2^26-8", 67108856, 23}, {"beyond", 67108857, 24}, {"huge", 1LL << 40, 24},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ShapeIndexDepth(c.count), c.depth) << c.name;

    // The written index carries that depth.
    for (const int count : {0, 24, 25, 57, 121}) {
        QTemporaryDir dir;
        // A single row of points; with count 0 this is a data set without shapes, which still has
        // to get an index of depth 2.
        const std::string shp = MakePointShape(dir.filePath("p.shp"), GridPoints(count, 1)) ;
        CShpFile file;
        ASSERT_EQ(file.OpenShape(shp, "rb"), TRUE) << count;
        EXPECT_EQ(IndexFileDepth(Qix(shp)), platform::ShapeIndexDepth(count)) << count;
    }
}

TEST(CShpFile, WrittenIndexAnswersAsShapelibsTreeDump)
{
    QTemporaryDir dir;
    // 130 points (depth 5) and a polygon layer whose boxes overlap.
    const std::string points = MakePointShape(dir.filePath("grid.shp"), GridPoints(13, 10, 100.0, 30.0));
    // The boxes of records 0 and 1 share the area from 5 to 10, and record 2 lies far off, so a
    // query can meet both, one or another part of the layer.
    const std::string polygons = MakeShapeFromCsv(
        dir, "areas",
        "id,WKT\n1,\"POLYGON ((0 0,10 0,10 10,0 10,0 0))\"\n2,\"POLYGON ((5 5,15 5,15 15,5 15,5 5))\"\n"
        "3,\"POLYGON ((40 40,41 40,41 41,40 40))\"\n",
        "Integer(5),WKT\n");
    // The points lie at x 100 to 112 and y 30 to 39. "points_corner" takes in columns 0 and 1 of
    // rows 0 and 1, that is records 0, 1, 13 and 14; "points_one" is the single point 5 * 13 + 6 =
    // 71.
    static const struct {
        const char* name;
        const std::string* shp;
        double minX, minY, maxX, maxY;
    } cases[] = {
        {"points_all", &points, 99, 29, 113, 40},
        {"points_corner", &points, 99.5, 29.5, 101.5, 31.5},
        {"points_one", &points, 106, 35, 106, 35},
        {"points_column", &points, 103.9, 0, 104.1, 100},
        {"points_none", &points, 0, 0, 10, 10},
        {"polygons_overlap", &polygons, 6, 6, 7, 7},
        {"polygons_first_only", &polygons, 1, 1, 2, 2},
        {"polygons_far", &polygons, 40.5, 40.5, 50, 50},
    };
    for (const auto& c : cases) {
        CShpFile file;
        ASSERT_EQ(file.OpenShape(*c.shp, "rb+"), TRUE) << c.name;
        const std::vector<int> ours = file.QueryShapeIds(c.minX, c.minY, c.maxX, c.maxY);
        // Run after OpenShape, which writes the index file that shptreedump searches here.
        const std::vector<int> candidates
            = shapetest::TreeDumpSearch(*c.shp, Qix(*c.shp), c.minX, c.minY, c.maxX, c.maxY);
        // shptreedump gives the records of the nodes a query meets, which can lie outside the box
        // themselves. MeetingBox drops those, since the layer's answer is expected without them.
        EXPECT_EQ(Sorted(ours), Sorted(MeetingBox(*c.shp, candidates, c.minX, c.minY, c.maxX, c.maxY))) << c.name;
    }
}

TEST(CShpFile, StaleOrBrokenIndexIsRebuiltAndACurrentOneKept)
{
    enum class Damage { None, Older, OtherCount, Garbage, Truncated, NodeShapes, NodeSubnodes, NodeCut, HandMade };
    using namespace handindex;
    struct Case {
        const char* name;
        Damage damage;
        // Whether opening should replace the file; the searches below have to give the same
        // records either way.
        bool rewritten;
        HandNode tree; // of Damage::HandMade
    };
    std::vector<Case> cases = {
        {"current_kept", Damage::None, false, {}},
        {"older_than_shp", Damage::Older, true, {}},
        {"other_shape_count", Damage::OtherCount, true, {}},
        {"not_an_index", Damage::Garbage, true, {}},
        {"header_cut_short", Damage::Truncated, true, {}},
        // A node's counts as searching would trust them: gigabytes of shapes,
        // more subnodes than a quad tree has, a node cut short.
        {"node_claims_more_shapes_than_the_file", Damage::NodeShapes, true, {}},
        {"node_with_nine_subnodes", Damage::NodeSubnodes, true, {}},
        {"last_node_cut_short", Damage::NodeCut, true, {}},
        // Indexes whose bytes all hold together: the record numbers come back
        // from a search as they stand and its seeks go by the subtree sizes.
        {"hand_made_kept", Damage::HandMade, false, TwoLeavesOf30()},
        {"deepest_node_searching_reads_kept", Damage::HandMade, false, ChainTo(32)},
    };
    // These trees are expected to be rejected. The loop variable is a reference, so the tree can
    // be moved into the case instead of copied.
    for (HostileTree& hostile : HostileTreesOf30())
        cases.push_back({hostile.name, Damage::HandMade, true, std::move(hostile.tree)});
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // 6 columns and 5 rows make 30 points, the count that the hand-made indexes are built for.
        const std::string shp = MakePointShape(dir.filePath("p.shp"), GridPoints(6, 5));
        const std::string qix = Qix(shp);
        // A wrong index: the same count of points, but far away.
        const std::string other = MakePointShape(dir.filePath("other.shp"), GridPoints(6, 5, 500.0, 500.0));
        const std::string otherCount = MakePointShape(dir.filePath("fewer.shp"), GridPoints(4, 1));
        {
            // This opening writes a sound index for the cases to damage. The block ends it, so
            // nothing holds the files while they are changed.
            CShpFile first;
            ASSERT_EQ(first.OpenShape(shp, "rb"), TRUE) << c.name;
        }
        const auto shpTime = fs::last_write_time(shp);
        switch (c.damage) {
        case Damage::None: break;
        case Damage::Older:
            // The count of 30 matches, so age is what gives this index away. Were it kept, the
            // search near (0, 0) would find nothing, as its points start at (500, 500).
            shapetest::ToolOutput("shptreedump", {"-o", QString::fromStdString(qix), QString::fromStdString(other)});
            fs::last_write_time(qix, shpTime - std::chrono::seconds(10));
            break;
        case Damage::OtherCount:
            // Just written and so not older than the .shp; this one has to be rejected for its 4
            // shapes against 30.
            shapetest::ToolOutput("shptreedump", {"-o", QString::fromStdString(qix), QString::fromStdString(otherCount)});
            break;
        case Damage::Garbage: shapetest::WriteFile(QString::fromStdString(qix), QByteArray(64, 'x')); break;
        case Damage::Truncated: shapetest::WriteFile(QString::fromStdString(qix), QByteArray("SQT\x01\x01", 5)); break;
        case Damage::NodeShapes:
        case Damage::NodeSubnodes:
        case Damage::NodeCut: {
            // The root node: subtree size at 16, box, shape count at 52, the
            // record numbers, then the subnode count.
            std::fstream index(qix, std::ios::binary | std::ios::in | std::ios::out);
            // The root node follows the 16 bytes of the header: 4 of subtree size and 32 of box
            // put the shape count at 16 + 36 = 52.
            unsigned char count[4] = {};
            index.seekg(52);
            index.read(reinterpret_cast<char*>(count), 4);
            // Three bytes are enough for a file of 30 shapes.
            const long shapes = count[0] | count[1] << 8 | count[2] << 16;
            // The largest positive 32-bit number, lowest byte first.
            const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
            const char nine[4] = {9, 0, 0, 0};
            if (c.damage == Damage::NodeShapes) {
                index.seekp(52);
                index.write(huge, 4);
            } else if (c.damage == Damage::NodeSubnodes) {
                // The record numbers start at 56 and take 4 bytes each, so the subnode count comes
                // after them: with 2 shapes in the root it would be at 64.
                index.seekp(56 + 4 * shapes);
                index.write(nine, 4);
            }
            // Closed before the file is cut, so that the stream cannot write to it afterwards.
            index.close();
            if (c.damage == Damage::NodeCut)
                fs::resize_file(qix, fs::file_size(qix) - 2);
            break;
        }
        case Damage::HandMade: shapetest::WriteFile(QString::fromStdString(qix), HandIndex(30, c.tree)); break;
        }
        // Time and bytes are taken after the damage, so what differs later was done by the opening
        // below.
        const auto before = fs::last_write_time(qix);
        std::ifstream in(qix, std::ios::binary);
        const std::string bytesBefore((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();

        CShpFile file;
        ASSERT_EQ(file.OpenShape(shp, "rb+"), TRUE) << c.name;
        ASSERT_TRUE(file.HasIndex()) << c.name;
        std::ifstream after(qix, std::ios::binary);
        const std::string bytesAfter((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
        // Either sign is enough: a rebuilt index can have the same bytes as before, and a quick
        // rewrite can fall on the same time.
        EXPECT_EQ(bytesAfter != bytesBefore || fs::last_write_time(qix) != before, c.rewritten) << c.name;
        // The index's candidates come from the rebuilt index, and of them the
        // points in the box are found, whatever was wrong with the old one.
        const std::vector<int> found = Sorted(file.QueryShapeIds(-1, -1, 2.5, 1.5));
        // The box takes in columns 0 to 2 of rows 0 and 1. With 6 points to a row these are
        // records 0 to 2 and 6 to 8.
        EXPECT_EQ(found, (std::vector<int>{0, 1, 2, 6, 7, 8})) << c.name;
        // shptreedump reads the file now on disk, so this checks the index that was left there and
        // not just the one the layer searches.
        EXPECT_EQ(found, Sorted(MeetingBox(shp, shapetest::TreeDumpSearch(shp, qix, -1, -1, 2.5, 1.5), -1, -1, 2.5,
                                           1.5)))
            << c.name;
    }
}

// An index of several megabytes is checked in blocks: one that is whole is
// kept, one cut in its last node is rebuilt.
TEST(CShpFile, LargeIndexIsCheckedAcrossItsReadBlocks)
{
    QTemporaryDir dir;
    // 60000 points, enough for an index of more than 3 MiB.
    const std::string shp = MakePointShape(dir.filePath("p.shp"), GridPoints(300, 200));
    const std::string qix = Qix(shp);
    {
        CShpFile first;
        ASSERT_EQ(first.OpenShape(shp, "rb"), TRUE);
    }
    ASSERT_GT(fs::file_size(qix), 3u << 20) << "the index spans several blocks";
    const auto written = fs::last_write_time(qix);
    {
        CShpFile again;
        ASSERT_EQ(again.OpenShape(shp, "rb"), TRUE);
        EXPECT_TRUE(again.HasIndex());
        // The time alone shows that it was not written again.
        EXPECT_EQ(fs::last_write_time(qix), written) << "a current index is kept";
    }
    const auto whole = fs::file_size(qix);
    // Takes half of the last four-byte number, so the damage shows only at the very end of the
    // file.
    fs::resize_file(qix, whole - 2);
    CShpFile cut;
    ASSERT_EQ(cut.OpenShape(shp, "rb"), TRUE);
    EXPECT_TRUE(cut.HasIndex());
    // The same points give an index of the same size, so getting the old size back means that the
    // file was written anew and in full.
    EXPECT_EQ(fs::file_size(qix), whole) << "the cut index is written anew";
}

TEST(CShpFile, IndexThatCannotBeWrittenLeavesEveryRecordAsCandidate)
{
    QTemporaryDir dir;
    const std::string shp = MakePointShape(dir.filePath("p.shp"), GridPoints(8, 8));
    CShpFile file;
    BOOL opened = FALSE;
    // The limit holds during the opening alone; the data set is written before it, in full. An
    // index does not fit in 32 bytes, so writing it fails part of the way.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(32, [&] { opened = file.OpenShape(shp, "rb"); }));

    ASSERT_EQ(opened, TRUE);
    EXPECT_FALSE(file.HasIndex());
    // With an index this box would give record 0 alone. Without one the query does not narrow down
    // at all, so callers get more records than they need but miss none.
    EXPECT_EQ(file.QueryShapeIds(0, 0, 0.5, 0.5).size(), 64u);
    EXPECT_FALSE(fs::exists(Qix(shp)));
    // The pattern has a star at both ends to catch names with something added after ".qix".
    EXPECT_EQ(QDir(dir.path()).entryList({"*.qix*"}, QDir::Files), QStringList()) << "no temporary index is left";
}

TEST(CShpFile, OpeningFailuresAndWhatStaysOpen)
{
    QTemporaryDir dir;
    const std::string good = MakePointShape(dir.filePath("good.shp"), GridPoints(3, 1));
    const std::string bare = MakePointShape(dir.filePath("bare.shp"), GridPoints(5, 1));
    // shapelib writes the table along with the shapes, so it is taken away afterwards.
    fs::remove(dir.filePath("bare.dbf").toStdString());

    CShpFile file;
    // A good data set first, so that the values kept after the failures can be told from fresh
    // ones.
    ASSERT_EQ(file.OpenShape(good, "rb+"), TRUE);
    ASSERT_EQ(file.FieldCount, 1);
    ASSERT_EQ(file.RecordCount, 3);

    // Without its .dbf the data set does not open, but the .shp and its
    // index stay open and the table counts keep the earlier values.
    EXPECT_EQ(file.OpenShape(bare, "rb+"), FALSE);
    // FALSE does not mean that nothing changed: the layer now holds the shapes of the second data
    // set and the record count of the first, 5 against 3. Callers have to go by the return value
    // before they use the table.
    EXPECT_TRUE(file.ShpHandle);
    EXPECT_TRUE(file.HasIndex());
    EXPECT_FALSE(file.DbfHandle);
    EXPECT_EQ(file.ShapeCount, 5);
    EXPECT_EQ(file.RecordCount, 3);

    EXPECT_EQ(file.OpenShape(dir.filePath("absent.shp").toStdString(), "rb"), FALSE);
    // The earlier .shp is closed even though the new one does not open.
    EXPECT_FALSE(file.ShpHandle);
    EXPECT_FALSE(file.HasIndex());
    EXPECT_EQ(file.ShapeCount, 5) << "facts of the last data set read";
    EXPECT_EQ(file.OpenShape("", "rb"), FALSE);
}

TEST(CShpFile, SecondOpenClosesTheFirstAndCloseReleasesEverything)
{
    QTemporaryDir dir;
    const std::string a = MakePointShape(dir.filePath("a.shp"), GridPoints(2, 1));
    const std::string b = MakePointShape(dir.filePath("b.shp"), GridPoints(4, 1));
    // Counted once the data sets are written, so that what follows is due to the layer alone.
    const int baseline = OpenFileCount();
    CShpFile file;
    ASSERT_EQ(file.OpenShape(a, "rb+"), TRUE);
    const int withOne = OpenFileCount();
    EXPECT_GT(withOne, baseline);
    ASSERT_EQ(file.OpenShape(b, "rb+"), TRUE);
    // The second data set takes as many descriptors as the first, so an equal count shows that the
    // first was closed.
    EXPECT_EQ(OpenFileCount(), withOne);
    EXPECT_EQ(file.ShapeCount, 4);
    file.CloseShape();
    EXPECT_EQ(OpenFileCount(), baseline);
    // Closing frees the handles but leaves the counts readable.
    EXPECT_EQ(file.ShapeCount, 4);
}

TEST(CShpFile, SiblingFilesAreFoundInEitherLetterCase)
{
    // qix is the name the new index should get: its letter case follows the .shp, so "mixed" gives
    // m.qix even though the other two siblings are in capitals.
    static const struct {
        const char* name;
        const char* shp;
        const char* shx;
        const char* dbf;
        const char* qix;
    } cases[] = {
        {"lower", "m.shp", "m.shx", "m.dbf", "m.qix"},
        {"upper", "m.SHP", "m.SHX", "m.DBF", "m.QIX"},
        {"mixed", "m.shp", "m.SHX", "m.DBF", "m.qix"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        MakePointShape(dir.filePath("m.shp"), GridPoints(3, 2));
        QDir folder(dir.path());
        // Renamed by way of "x", since Qt refuses to rename onto a name that exists, which m.shp
        // to m.shp in the case "lower" would be.
        ASSERT_TRUE(folder.rename("m.shp", "x") && folder.rename("x", c.shp)) << c.name;
        ASSERT_TRUE(folder.rename("m.shx", "x") && folder.rename("x", c.shx)) << c.name;
        ASSERT_TRUE(folder.rename("m.dbf", "x") && folder.rename("x", c.dbf)) << c.name;
        CShpFile file;
        ASSERT_EQ(file.OpenShape(dir.filePath(c.shp).toStdString(), "rb+"), TRUE) << c.name;
        EXPECT_EQ(file.RecordCount, 6) << c.name;
        EXPECT_TRUE(folder.exists(c.qix)) << c.name;
        // The path is asked for with "dbf" in small letters and has to come back as the file is
        // really named: m.DBF for "upper" and "mixed".
        EXPECT_EQ(platform::ShapeSiblingPath(dir.filePath(c.shp).toStdString(), "dbf", platform::SiblingCase::AsPath),
                  dir.filePath(c.dbf).toStdString())
            << c.name;
    }
}

TEST(CShpFile, ReadOnlyDataSetOpensOnlyForReading)
{
    static const char* const parts[] = {"shp", "shx", "dbf"};
    // One file is locked at a time, so each of the three is shown to be enough to refuse "rb+".
    for (const char* part : parts) {
        QTemporaryDir dir;
        const std::string shp = MakePointShape(dir.filePath("r.shp"), GridPoints(2, 2));
        // Declared after the directory, so the guard is released before the directory is removed.
        const UnwritableFile locked(dir.filePath(QString("r.") + part));
        // Checked first: if the file could still be written, the refusal expected below would not
        // come about.
        ASSERT_TRUE(locked.Ok()) << part << ": " << locked.Error();
        CShpFile layer;
        EXPECT_EQ(layer.OpenShape(shp, "rb+"), FALSE) << part;
        CShpFile reader;
        EXPECT_EQ(reader.OpenShape(shp, "rb"), TRUE) << part;
        EXPECT_EQ(reader.ShapeCount, 4) << part;
        // A layer never writes its data set, so it shows it all the same.
        CShpFile shown;
        EXPECT_EQ(shown.OpenLayerData(shp), TRUE) << part;
        EXPECT_EQ(shown.RecordCount, 4) << part;
    }
}

TEST(CShpFile, PointInFirstRingByHalfOpenSpans)
{
    // A 10 x 10 square with a hole from 4 to 6 as the second ring.
    double x[] = {0, 0, 10, 10, 0, 4, 6, 6, 4, 4};
    // Points 0 to 4 are the closed outer ring and 5 to 9 the closed hole; starts holds the index
    // at which each begins.
    double y[] = {0, 10, 10, 0, 0, 4, 4, 6, 6, 4};
    int starts[] = {0, 5};
    SHPObject* polygon = SHPCreateObject(SHPT_POLYGON, -1, 2, starts, nullptr, 10, x, y, nullptr, nullptr);
    // The keeper frees the polygon; the raw pointer is for the calls below.
    platform::ShpObjectKeeper keeper(polygon);
    // The top and right edges belong to the ring, the bottom and left ones do not, so a point on
    // the edge shared by two squares side by side is in just one of them. The hole is the second
    // ring and is not looked at, so (5, 5) counts as inside.
    static const struct {
        const char* name;
        double x, y;
        BOOL inside;
    } cases[] = {
        {"inside", 2, 2, TRUE},
        {"in_the_hole", 5, 5, TRUE},
        {"outside_right", 11, 5, FALSE},
        {"outside_above", 5, 11, FALSE},
        {"on_top_edge", 5, 10, TRUE},
        {"on_bottom_edge", 5, 0, FALSE},
        {"on_left_edge", 0, 5, FALSE},
        {"on_right_edge", 10, 5, TRUE},
        {"top_vertex_height", -1, 10, FALSE},
    };
    CShpFile file;
    // No file is open here; the ring test goes by this member, which is why the tests set it by
    // hand.
    file.ShapeType = SHPT_POLYGON;
    for (const auto& c : cases)
        EXPECT_EQ(file.PointInFirstRing(polygon, c.x, c.y), c.inside) << c.name;

    // The same ring and a point inside it: the answer depends on the layer's type, and the Z and M
    // kinds of polygon are refused too.
    for (const int type : {SHPT_POLYGONZ, SHPT_POLYGONM, SHPT_ARC}) {
        file.ShapeType = type;
        EXPECT_EQ(file.PointInFirstRing(polygon, 2, 2), FALSE) << type;
    }
    file.ShapeType = SHPT_POLYGON;
    // A polygon without parts or points has no first ring; like a null shape it gives FALSE.
    SHPObject* empty = SHPCreateObject(SHPT_POLYGON, -1, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    platform::ShpObjectKeeper emptyKeeper(empty);
    EXPECT_EQ(file.PointInFirstRing(empty, 0, 0), FALSE);
    EXPECT_EQ(file.PointInFirstRing(nullptr, 0, 0), FALSE);
}

TEST(CShpFile, OutputDeviceScalesPensForScreenAndPrinter)
{
    CShpFile file;
    // Pen widths 3 and 5 are chosen so that scaling leaves a fraction, which shows how it is
    // rounded.
    file.SetPen(0, 3, RGB(1, 2, 3), RGB(4, 5, 6), 1);
    file.Style.PenBWidth = 5;

    QImage screen(10, 10, QImage::Format_RGB32);
    // QImage keeps its resolution in whole dots per metre: 144 / 0.0254 is 5669.29, stored as
    // 5669, and that has to read back as 144 dpi.
    screen.setDotsPerMeterX(static_cast<int>(144 / 0.0254 + 0.5));
    screen.setDotsPerMeterY(static_cast<int>(144 / 0.0254 + 0.5));
    DeviceContext screenDC(&screen);
    file.SetOutputDC(&screenDC);
    EXPECT_EQ(file.OutputDC, &screenDC);
    EXPECT_EQ(file.ScreenDpi, 144);
    EXPECT_DOUBLE_EQ(file.ScreenScale, 1.5);
    EXPECT_DOUBLE_EQ(file.DeviceScale, 1.5);
    // The scale of 1.5 is 144 / 96. The widths are cut, not rounded: 3 * 1.5 = 4.5 gives 4, and 5
    // * 1.5 = 7.5 gives 7.
    EXPECT_EQ(file.ScaledPenWidth, 4);
    EXPECT_EQ(file.ScaledBackPenWidth, 7);

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    printer.setResolution(600);
    DeviceContext printerDC(&printer);
    file.SetOutputDC(&printerDC);
    EXPECT_EQ(file.ScreenDpi, 144) << "the screen seen last";
    // The printer is measured against the last screen, not against 96 dpi, so the order of the two
    // SetOutputDC calls counts. 600 / 144 is 4.17, which makes the widths 12.5 and 20.8, cut to 12
    // and 20.
    EXPECT_DOUBLE_EQ(file.DeviceScale, 600.0 / 144.0);
    EXPECT_EQ(file.ScaledPenWidth, 12);
    EXPECT_EQ(file.ScaledBackPenWidth, 20);
    // Painting ends while the directory that takes the PDF still exists.
    printerDC.EndPainting();
}

TEST(CShpFile, PropertyListShowsTheFileFacts)
{
    QTemporaryDir dir;
    const std::string shp = MakeShapeFromCsv(dir, "roads",
                                             "id,名称,len,WKT\n1,国道,12.5,\"MULTIPOINT ((1 2),(3 4))\"\n",
                                             "Integer(5),String(20),Real(8.2),WKT\n");
    CShpFile file;
    // Shown as the title of the owner window.
    file.FileName = shp;
    ASSERT_EQ(file.OpenShape(shp, "rb"), TRUE);
    QTreeWidget list;
    QDialog owner;
    ASSERT_EQ(file.FillInfoList(&list, &owner), TRUE);
    EXPECT_EQ(owner.windowTitle().toStdString(), shp);
    EXPECT_EQ(list.columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << list.headerItem()->text(c);
    EXPECT_EQ(headers, QStringList({"No", "名前", "項目", "値", "値名"}));
    // Reads the list by reference, so after the second filling it gives the new rows.
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << list.topLevelItem(r)->text(c);
        return cells;
    };
    // 12 rows of facts and headings and one for each of the three fields.
    ASSERT_EQ(list.topLevelItemCount(), 15);
    EXPECT_EQ(row(0), QStringList({"SHP File:", "", "", "", ""}));
    // Row and number agree up to here, but a heading further down takes a row without a number, so
    // the field count has number 8 in row 9.
    EXPECT_EQ(row(2), QStringList({"2", "ファイルタイプ", "Type", "8", ""})) << "multipoint has no name";
    // One record with two points counts as 1.
    EXPECT_EQ(row(3), QStringList({"3", "パーツ数", "Parts Count", "1", ""}));
    EXPECT_EQ(row(4), QStringList({"4", "左端", "Left", "1.000000", ""}));
    // The larger y of (1, 2) and (3, 4), as the left side in row 4 is the smaller x.
    EXPECT_EQ(row(6), QStringList({"6", "上端", "Top", "4.000000", ""}));
    EXPECT_EQ(row(9), QStringList({"8", "フィルド数", "Field Count", "3", ""}));
    EXPECT_EQ(row(11), QStringList({"No", "フィルド名", "タイプ", "幅", "精度"}));
    EXPECT_EQ(row(12), QStringList({"1", "id", "Numberic", "5", "0"}));
    EXPECT_EQ(row(13), QStringList({"2", "名称", "Character", "20", "0"}));
    // Real(8.2) gives a width of 8 and 2 decimals; whole and real numbers share one type name.
    EXPECT_EQ(row(14), QStringList({"3", "len", "Numberic", "8", "2"}));

    // Closed again: the facts stay, the field rows need the open table.
    file.CloseShape();
    ASSERT_EQ(file.FillInfoList(&list, &owner), TRUE);
    // The second call fills the same list and ends with fewer rows, so it replaces the old rows
    // instead of adding to them.
    EXPECT_EQ(list.topLevelItemCount(), 12);
    EXPECT_EQ(row(9), QStringList({"8", "フィルド数", "Field Count", "3", ""}));
}

} // namespace
