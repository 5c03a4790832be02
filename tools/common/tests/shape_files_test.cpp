/*
 * Checks the helpers that create, name and delete the files of a Shape set, and those that convert
 * and cut CP932 text. The tests set up real files in a temporary directory, call one helper, and
 * compare the sorted directory listing or the answer of an outside tool such as ogrinfo,
 * gdalsrsinfo or wc. Upper-case and mixed-case names appear throughout, so the expected listings
 * rely on a file system that tells case apart.
 */
#include "tools/common/shape_files.h"

#include "tools/common/tests/shape_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using shapefixture::ToolOutput;

namespace {

// Makes missing parent folders too, so a name such as "sub/deeper/b.dbf" is enough to build a
// tree. An existing file is replaced by the single byte.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Lists one level, folders included. The sort is needed because directory iteration has no fixed
// order.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Asks ogrinfo for the features in the box from 9.5 to 30.5 and keeps their heading lines, which
// carry the ids. With points at (i, i) that is 10 to 30, as far as the set reaches.
QStringList SpatialFids(const QString& shp)
{
    const QString out = QString::fromUtf8(ToolOutput("ogrinfo", {"-q", "-al", "-spat", "9.5", "9.5", "30.5", "30.5", shp}));
    QStringList fids;
    for (const QString& line : out.split('\n')) {
        if (line.startsWith("OGRFeature("))
            fids << line.trimmed();
    }
    return fids;
}

// The counts sit on both sides of each step in depth: 24 shapes still give 2 and 25 give 3, 56
// still give 3 and 57 give 4.
TEST(BuildQixIndex, DepthFollowsTheShapeCountAndOutsideReadersAgree)
{
    static const struct {
        const char* name;
        int count;
        int depth;
    } cases[] = {
        {"empty", 0, 2}, {"limit_of_depth_2", 24, 2}, {"first_of_depth_3", 25, 3},
        {"limit_of_depth_3", 56, 3}, {"first_of_depth_4", 57, 4},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string shp = dir.filePath("x.shp").toStdString();
        shapefixture::MakePoints(shp, c.count);
        // Taken before the index exists, so it is the answer of a full scan to compare with.
        const QStringList withoutIndex = SpatialFids(dir.filePath("x.shp"));
        ASSERT_TRUE(toolcommon::BuildQixIndex(shp)) << c.name;
        EXPECT_EQ(shapefixture::QixCountAndDepth(dir.filePath("x.qix")), (std::vector<long long>{c.count, c.depth}))
            << c.name;
        EXPECT_EQ(SpatialFids(dir.filePath("x.shp")), withoutIndex) << c.name << ": the index changes no answer";
        // The full listing also shows that no temporary file stays behind.
        EXPECT_EQ(Names(dir.path().toStdString()), (std::vector<std::string>{"x.dbf", "x.qix", "x.shp", "x.shx"}))
            << c.name;
    }
}

TEST(BuildQixIndex, UpperCaseSetGetsLowerCaseIndex)
{
    QTemporaryDir dir;
    shapefixture::MakePoints(dir.filePath("m.shp").toStdString(), 30);
    QDir folder(dir.path());
    // shapelib created the set in lower case, so the upper-case one is made by renaming its three
    // files.
    for (const char* ext : {"shp", "shx", "dbf"})
        ASSERT_TRUE(folder.rename(QString("m.") + ext, QString("X.") + QString(ext).toUpper()));
    ASSERT_TRUE(toolcommon::BuildQixIndex(dir.filePath("X.SHP").toStdString()));
    EXPECT_TRUE(folder.exists("X.qix"));
    EXPECT_FALSE(folder.exists("X.QIX"));
}

TEST(BuildQixIndex, FailureIsReportedAndLeavesNoIndex)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("x.shp").toStdString();
    EXPECT_FALSE(toolcommon::BuildQixIndex(shp)) << "no Shape file";
    EXPECT_TRUE(Names(dir.path().toStdString()).empty());

    shapefixture::MakePoints(shp, 5);
    // A folder cannot be replaced by the finished index, so the failure comes after the Shape file
    // has been read without trouble.
    fs::create_directory(dir.filePath("x.qix").toStdString());
    EXPECT_FALSE(toolcommon::BuildQixIndex(shp)) << "a folder named x.qix is in the way";
    EXPECT_TRUE(fs::is_directory(dir.filePath("x.qix").toStdString()));
    EXPECT_EQ(Names(dir.path().toStdString()), (std::vector<std::string>{"x.dbf", "x.qix", "x.shp", "x.shx"}))
        << "no temporary file is left";
}

TEST(WriteJgd2011Prj, WritesTheFixedTextOutsideToolsKnow)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("x.shp").toStdString();
    // Leaves a one-byte .prj in place. The exact size below then shows that the old content is
    // replaced, since appending would give 147 bytes.
    Touch(dir.filePath("x.prj").toStdString());
    ASSERT_TRUE(toolcommon::WriteJgd2011Prj(shp));
    EXPECT_EQ(ToolOutput("wc", {"-c", dir.filePath("x.prj")}).trimmed().split(' ').front(), "146");
    EXPECT_EQ(ToolOutput("gdalsrsinfo", {"-e", dir.filePath("x.prj")}).contains("EPSG:6668"), true);

    // The target folder does not exist, so the file cannot be created and the call reports false.
    EXPECT_FALSE(toolcommon::WriteJgd2011Prj(dir.filePath("missing/x.shp").toStdString()));
}

// The .cpg and .shp.xml files are not counted as part of the set and stay, as does "ab.shp", which
// merely begins with the same letter.
TEST(DeleteShapeFileSet, DeletesTheSetInAnyCaseAndNothingElse)
{
    static const struct {
        const char* name;
        bool keepTable;
        std::vector<std::string> present;
        std::vector<std::string> left;
    } cases[] = {
        {"partial_set", false, {"a.dbf", "a.prj", "a.cpg", "a.shp.xml"}, {"a.cpg", "a.shp.xml"}},
        {"upper_case_siblings", false, {"a.SHP", "a.SHX", "a.Dbf", "a.QIX", "a.prj", "ab.shp"}, {"ab.shp"}},
        {"geometry_only_keeps_table", true, {"a.shp", "a.shx", "a.DBF", "a.qix", "a.prj"}, {"a.DBF"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        for (const std::string& name : c.present)
            Touch(root / name);
        // The path is given in lower case whatever the names on disk are, and in the first case no
        // .shp exists at all.
        const std::string shp = (root / "a.shp").string();
        if (c.keepTable)
            toolcommon::DeleteShapeGeometryFiles(shp);
        else
            toolcommon::DeleteShapeFileSet(shp);
        EXPECT_EQ(Names(root), c.left) << c.name;
    }
}

// Backslash, slash and the drive colon each end the folder part. A path that ends in a separator,
// or a null pointer, gives an empty name.
TEST(FileNameWithExtension, TakesTheLastComponent)
{
    static const struct {
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {"windows_path", "C:\\d\\e\\roads.tar.shp", "roads.tar.shp"},
        {"posix_path", "/d/e/roads.shp", "roads.shp"},
        {"drive_only", "C:roads.shp", "roads.shp"},
        {"bare_name", "roads.shp", "roads.shp"},
        {"folder", "/d/e/", ""},
        {"null", nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::FileNameWithExtension(c.path), c.expected) << c.name;
}

// The pattern "m.*" takes in M.SHX, so case is ignored, and m.old.txt, so the star spans further
// dots. It needs the dot right after the m, which spares mm.shp; the folder m.bak fits but stays
// with its content.
TEST(DeleteFilesMatching, DeletesMatchingFilesButNoFolder)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    for (const char* name : {"m.shp", "m.dbf", "m.old.txt", "M.SHX", "mm.shp", "m.bak/inside"})
        Touch(root / name);
    EXPECT_TRUE(toolcommon::DeleteFilesMatching((root / "m.*").string()));
    EXPECT_EQ(Names(root), (std::vector<std::string>{"m.bak", "mm.shp"}));
    EXPECT_TRUE(fs::exists(root / "m.bak/inside"));
    EXPECT_FALSE(toolcommon::DeleteFilesMatching((root / "z.*").string())) << "nothing matches";
}

TEST(ClearFolder, EmptiesTheFolderButKeepsItAndLinkTargets)
{
    static const struct {
        const char* name;
        const char* suffix;
    } cases[] = {{"without_separator", ""}, {"with_separator", "/"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const fs::path w = root / "w";
        Touch(w / "a.shp");
        Touch(w / "sub/deeper/b.dbf");
        Touch(root / "target/keep.txt");
        // A link inside the folder to a directory outside it. The link itself must go, as the
        // listing below is empty, but a deletion that followed it would remove keep.txt.
        fs::create_directory_symlink(root / "target", w / "linked");
        ASSERT_TRUE(toolcommon::ClearFolder(w.string() + c.suffix)) << c.name;
        EXPECT_TRUE(fs::is_directory(w)) << c.name;
        EXPECT_TRUE(Names(w).empty()) << c.name;
        EXPECT_TRUE(fs::exists(root / "target/keep.txt")) << c.name << ": the link's target stays whole";
    }
    EXPECT_FALSE(toolcommon::ClearFolder("/nonexistent/folder/of/the/test"));
}

// The first two cases have 0x5C, the backslash, as second byte, which must come through as part of
// the character. The emoji turns into one blank, not one per byte.
TEST(Utf8ToAnsi, ConvertsToCp932WithBlanksForWhatItCannotHold)
{
    static const struct {
        const char* name;
        const char* source;
        std::string expected;
    } cases[] = {
        {"second_byte_is_backslash", "表", "\x95\x5c"},
        {"katakana_so", "ソ", "\x83\x5c"},
        {"emoji_becomes_blank", "a\xF0\x9F\x98\x80z", "a z"},
        {"bad_utf8_byte_becomes_blank", "a\xFFz", "a z"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        // Starts with old content, so the empty case proves that the output is replaced and not
        // added to.
        std::string out = "stale";
        EXPECT_EQ(toolcommon::Utf8ToAnsi(c.source, out), 1) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    std::string out;
    // A null source is the one input here that returns 0; unconvertible characters still count as
    // success.
    EXPECT_EQ(toolcommon::Utf8ToAnsi(nullptr, out), 0);
}

TEST(Cp932FieldCut, NeverSplitsATwoByteCharacter)
{
    std::string tokyo;
    ASSERT_EQ(toolcommon::Utf8ToAnsi("東京都庁", tokyo), 1);
    std::string tokyoTo;
    ASSERT_EQ(toolcommon::Utf8ToAnsi("東京都", tokyoTo), 1);
    // The text is four characters of two bytes. Width 7 therefore keeps 6 bytes, and width 1 keeps
    // none, because half a character is not allowed.
    static const struct {
        const char* name;
        std::size_t width;
        std::size_t length;
    } cases[] = {{"odd_width", 7, 6}, {"exact", 8, 8}, {"wider", 20, 8}, {"one_byte", 1, 0}, {"zero", 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::Cp932FieldCut(tokyo, c.width), tokyo.substr(0, c.length)) << c.name;
    EXPECT_EQ(toolcommon::Cp932FieldCut(tokyo, 7), tokyoTo);
    // The literal is split because "cd" would otherwise be read as further digits of the hex
    // escape. Taking \xB1 for a lead byte would leave just "ab" at width 3.
    EXPECT_EQ(toolcommon::Cp932FieldCut("ab\xB1" "cd", 3), "ab\xB1") << "a one-byte katakana is one character";
}

} // namespace
