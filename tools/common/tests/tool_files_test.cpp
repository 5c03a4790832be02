/*
 * Checks the file and folder helpers against real files in temporary folders. Most tests lay out a
 * small tree with Touch, call one helper and then look at the disk or the returned names. The
 * cases lean on the edges: endings without a dot, links inside a tree to be removed, names shorter
 * than expected, and folders that can't be created. Each test makes its own temporary folder where
 * it needs one, so none depends on another having run.
 */
#include "tools/common/tool_files.h"

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Missing parent folders are created first, because an ofstream creates only the file and would
// fail silently without them.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Takes the list by value, so the caller's own order stays as it was.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(FindFilesByExtension, ListsOneLevelByEnding)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    for (const char* name : {"a.XML", "b.xml", "c.xmlx", "ABCxml", "e.txt", "d/inner.xml"})
        Touch(root / name);
    // An empty folder, to show that folders are listed for themselves and not for what they hold.
    fs::create_directories(root / "empty");
    const std::string folder = root.string() + "/";

    static const struct {
        const char* name;
        const char* extension;
        // Folders are expected whatever the extension. "ABCxml" matches "xml" because only the
        // ending counts, not a dot; "c.xmlx" ends otherwise, and "d/inner.xml" lies one level too
        // deep.
        std::vector<std::string> expected;
    } cases[] = {
        {"ending_any_case_without_dot", "xml", {"ABCxml", "a.XML", "b.xml", "d", "empty"}},
        {"upper_case_ending", "TXT", {"d", "e.txt", "empty"}},
        {"no_extension_lists_folders", nullptr, {"d", "empty"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list{"kept"};
        toolcommon::FindFilesByExtension(folder + "*.*", list, c.extension);
        // front() and begin() below need at least one element, so an empty list has to end the
        // test here.
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), "kept") << c.name << ": the list is appended to";
        list.erase(list.begin());
        std::vector<std::string> expected;
        for (const std::string& n : c.expected)
            expected.push_back(folder + n);
        // Both sides are sorted, so the order in which the folder is listed does not matter.
        EXPECT_EQ(Sorted(list), Sorted(expected)) << c.name;
    }

    std::vector<std::string> list{"kept"};
    toolcommon::FindFilesByExtension(root.string() + "/missing/*.*", list, "xml");
    EXPECT_EQ(list, std::vector<std::string>{"kept"}) << "a folder that does not exist adds nothing";
}

TEST(GetFileTitlePart, TakesNameWithoutFolderAndExtension)
{
    // Only the last dot of the last path part starts the extension: "b.c.tif" gives "b.c", while
    // the dot in "a.b/c" belongs to the folder. Both kinds of slash separate parts.
    static const struct {
        const char* name;
        const char* path;
        const char* title;
    } cases[] = {
        {"windows_path_two_dots", "C:\\a\\b.c.tif", "b.c"},
        {"posix_path", "/data/maps/roads.shp", "roads"},
        {"no_extension", "dir/readme", "readme"},
        {"bare_name", "x.png", "x"},
        {"dotted_folder", "a.b/c", "c"},
        {"folder_only", "dir/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::GetFileTitlePart(c.path), c.title) << c.name;
}

TEST(RemoveFolderTree, RemovesNestedTreeButNothingBehindLinks)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    const fs::path outside = root / "outside";
    Touch(outside / "keep.txt");
    const fs::path tree = root / "TempUnZip";
    Touch(tree / "a.txt");
    Touch(tree / "sub" / "b.txt");
    Touch(tree / "sub" / "deeper" / "c.txt");
    fs::create_directories(tree / "sub" / "empty");
    fs::create_directory_symlink(outside, tree / "sub" / "link-to-outside");
    fs::create_symlink(outside / "keep.txt", tree / "file-link");
    // A link without a target looks absent to a check that follows links, yet leaving it would
    // keep its folder from being removed.
    fs::create_symlink(root / "nowhere", tree / "dangling");

    EXPECT_NE(toolcommon::RemoveFolderTree(tree.string() + "/"), FALSE);
    // symlink_status does not follow links, so this asks about the entry itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "the link's target must survive";
}

TEST(RemoveFolderTree, RefusesWhatItCannotList)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    const fs::path outside = root / "outside";
    Touch(outside / "keep.txt");
    fs::create_directory_symlink(outside, root / "link");
    Touch(root / "plain.txt");

    static const struct {
        const char* name;
        fs::path folder;
    } cases[] = {
        {"missing_folder", root / "missing"},
        {"folder_is_a_link", root / "link"},
        {"path_is_a_file", root / "plain.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::RemoveFolderTree(c.folder.string()), FALSE) << c.name;
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    // A plain exists() would follow the link and answer for its target; the refused call must have
    // left the link itself.
    EXPECT_TRUE(fs::exists(fs::symlink_status(root / "link")));
    EXPECT_TRUE(fs::exists(root / "plain.txt"));
}

TEST(QixExists, LooksForTheNameWithLastThreeCharactersReplaced)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    Touch(root / "roads.qix");
    Touch(root / "rivers.qix");

    // The last three characters give way to "qix", whatever they are: "roads.shp" becomes
    // "roads.qix", but "rivers.qp" becomes "riversqix", which is not there.
    static const struct {
        const char* name;
        const char* shape;
        bool exists;
    } cases[] = {
        {"index_beside_shape", "roads.shp", true},
        {"no_index", "rails.shp", false},
        {"long_extension_cut_at_three", "rivers.xshp", false},
        {"short_extension_cut_at_three", "rivers.qp", false},
        {"four_letter_extension_matching", "rivers.shp", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::QixExists((root / c.shape).string()), c.exists) << c.name;
    // "rivers.xshp" minus three characters is "rivers.x" + "qix".
    Touch(root / "rivers.xqix");
    // The same path was expected to be false in the table above; only the file just created
    // changes the answer.
    EXPECT_TRUE(toolcommon::QixExists((root / "rivers.xshp").string()));
}

} // namespace

TEST(MakeOutputFolder, CreatesTheMissingParentsOfAFile)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    EXPECT_TRUE(toolcommon::MakeOutputFolder((root / "a/b/out.shp").string()));
    EXPECT_TRUE(fs::is_directory(root / "a/b"));
    EXPECT_FALSE(fs::exists(root / "a/b/out.shp"));
    EXPECT_FALSE(toolcommon::MakeOutputFolder(""));
    // A plain file now stands where the folder would have to be, so it can't be created. The call
    // still returns true, so true is no proof that the folder exists.
    Touch(root / "file");
    EXPECT_TRUE(toolcommon::MakeOutputFolder((root / "file/x.shp").string())) << "a failed creation shows later";
}

TEST(GetUserDataFolder, EndsInASeparatorAndCreatesNothing)
{
    const std::string folder = toolcommon::GetUserDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The closing slash leaves an empty last part; the first parent_path() drops only that, so
    // filename() then gives the folder's own name.
    EXPECT_EQ(fs::path(folder).parent_path().filename(), "Chartwise");
    EXPECT_EQ(fs::path(folder).parent_path().parent_path().filename(), "Documents");
    EXPECT_FALSE(fs::exists(folder));
}
