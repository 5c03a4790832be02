/*
 * Checks the helpers that guard and complete a tool's output files. The first test builds one file
 * with several spellings and links, and asks whether they are recognised as the same; the set of
 * files belonging to a shape is then matched against the sources. The second writes, copies and
 * reads back the code page file, checks the projection text, and ends with writes into a folder
 * that refuses them.
 */
#include "tools/common/tool_outputs.h"

#include "platform/testing/unwritable_path.h"

#include <gtest/gtest.h>

#include <set>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// A failed ASSERT here leaves only this helper; the calling test goes on.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ToolOutputs, TheSameFileUnderAnySpelling)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
    Touch(dir.filePath("a/x.tif"));
    Touch(dir.filePath("a/y.tif"));
    ASSERT_TRUE(QFile::link(dir.filePath("a"), dir.filePath("linked")));
    // A hard link is a second name for the same file with no link to resolve, so comparing
    // cleaned-up paths would not reveal it.
    ASSERT_EQ(::link((root + "/a/x.tif").c_str(), (root + "/hard.tif").c_str()), 0);
    const std::string x = root + "/a/x.tif";
    static const struct {
        const char* name;
        const char* other; // below the temporary folder
        // The letter case entry expects a file system that tells "X.tif" from "x.tif".
        bool same;
    } cases[] = {
        {"the same text", "/a/x.tif", true},
        {"a dot and a parent part", "/a/b/.././x.tif", true},
        {"a doubled separator", "/a//x.tif", true},
        {"through a linked folder", "/linked/x.tif", true},
        {"a hard link", "/hard.tif", true},
        {"another file", "/a/y.tif", false},
        {"a file not there yet", "/a/new.tif", false},
        {"another letter case", "/a/X.tif", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::IsSameFile(root + c.other, x), c.same) << c.name;
    // With no file on disk to identify, the answer has to come from the paths once ".." is
    // resolved.
    EXPECT_TRUE(toolcommon::IsSameFile(root + "/a/b/../new.tif", root + "/a/new.tif")) << "neither exists yet";

    // A table written beside a source table is caught through the set's files.
    Touch(dir.filePath("a/p.dbf"));
    // The result is the output path that clashes, or an empty string when none does, as for q.shp
    // below.
    EXPECT_EQ(toolcommon::OutputThatIsSource(toolcommon::ShapeSetFiles(root + "/a/p.shp"), {root + "/a/p.dbf"}),
              root + "/a/p.dbf");
    EXPECT_EQ(toolcommon::OutputThatIsSource(toolcommon::ShapeSetFiles(root + "/a/q.shp"), {root + "/a/p.dbf"}), "");

    // Each file of a set once, whatever the letter case of the path given: a
    // set moved aside and put back by the list must not meet its .shp twice.
    Touch(dir.filePath("a/U.SHP"));
    for (const std::string& shape : {root + "/a/p.shp", root + "/a/U.SHP"}) {
        const std::vector<std::string> files = toolcommon::ShapeSetFiles(shape);
        // A set drops duplicates, so equal sizes mean that no name occurs twice.
        EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size()) << shape;
        EXPECT_EQ(files.size(), 6u) << shape;
    }
}

TEST(ToolOutputs, CodePageAndProjectionFiles)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(toolcommon::WriteCodePageFile(root + "/t.shp", toolcommon::kCp932CodePage));
    QFile cpg(dir.filePath("t.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cpg.readAll(), "CP932");
    cpg.close();

    ASSERT_TRUE(toolcommon::CopyCodePageFile(root + "/t.shp", root + "/u.shp"));
    QFile copied(dir.filePath("u.cpg"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "CP932");
    copied.close();
    // A source without one leaves the target without one.
    ASSERT_TRUE(toolcommon::CopyCodePageFile(root + "/none.shp", root + "/u.shp"));
    // The copy before had written u.cpg, so a stale file must be removed, and doing so counts as
    // success.
    EXPECT_FALSE(QFile::exists(dir.filePath("u.cpg")));

    // The .prj another program reads as the system it was written for.
    const std::string wkt = toolcommon::EsriWktOf(2451, {});
    ASSERT_FALSE(wkt.empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(wkt.rfind("PROJCS[", 0), 0u) << wkt;
    // With the code 0 the definition text decides, here a geographic system; with neither, the
    // result is empty.
    EXPECT_NE(toolcommon::EsriWktOf(0, "+proj=longlat +ellps=GRS80 +no_defs").find("GEOGCS["), std::string::npos);
    EXPECT_TRUE(toolcommon::EsriWktOf(0, {}).empty());

    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    // Declared after the temporary folder, so it is destroyed before that folder is removed.
    platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    EXPECT_FALSE(toolcommon::WriteCodePageFile(root + "/ro/t.shp", toolcommon::kCp932CodePage));
    EXPECT_FALSE(toolcommon::WriteProjectionFile(root + "/ro/t.shp", wkt));
}

} // namespace
