/*
 * Checks the path helpers, which split and rebuild paths with either slash in UTF-8 or CP932, and
 * the free disk space query. One table drives the helpers through Call, giving for each path the
 * return value and the text expected in the buffer. A helper that returns 0 must leave the buffer
 * as it was.
 */
#include "DibLib/path_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Names the helper a table row calls, since the functions do not all take the same arguments.
enum class Helper { Folder, FileName, Title, Extension, Replace, Parent };

int Call(Helper helper, char* dst, const char* path, PathEncoding encoding)
{
    switch (helper) {
    case Helper::Folder: return GetFolderPart(dst, path, encoding);
    case Helper::FileName: return GetFileNamePart(dst, path, encoding);
    case Helper::Title: return GetFileTitlePart(dst, path, encoding);
    case Helper::Extension: return GetExtensionPart(dst, path, encoding);
    case Helper::Replace: return ReplaceExtension(dst, path, ".tfw", encoding);
    case Helper::Parent: return GetParentFolder(dst, path, encoding);
    }
    // Reached only by a value outside the enumerators.
    return 0;
}

// CP932 "C:\地図\表": 表 is 0x95 0x5C, its trail byte the value of "\".
const std::string kCp932Path = std::string("C:\\\x92\x6E\x90\x7D\\\x95\x5C", 10);
// The file name alone: one character whose second byte, 0x5C, must not be taken for a separator.
const std::string kCp932Name("\x95\x5C", 2);
// 260 characters, 261 bytes with the terminator.
const std::string kLong = "/" + std::string(259, 'a');

TEST(PathHelpersTest, SplitsPaths)
{
    // The folder keeps its text, but its closing separator becomes "/"; if the text before that
    // already ends in a separator, nothing is added, so "C:\maps\\a.tif" gives "C:\maps\". A
    // missing extension is a success with empty text, while an empty name or title returns 0. Read
    // as UTF-8, the CP932 path ends in a separator and so has no file name.
    static const struct {
        const char* name;
        Helper helper;
        std::string path;
        PathEncoding encoding;
        int result;
        std::string expected;
    } cases[] = {
        {"folder_of_backslash_path", Helper::Folder, "C:\\maps\\a.tif", PathEncoding::Utf8, 1, "C:\\maps/"},
        {"folder_of_slash_path", Helper::Folder, "C:/maps/a.tif", PathEncoding::Utf8, 1, "C:/maps/"},
        {"folder_of_native_path", Helper::Folder, "/data/maps/a.tif", PathEncoding::Utf8, 1, "/data/maps/"},
        {"folder_doubled_separator", Helper::Folder, "C:\\maps\\\\a.tif", PathEncoding::Utf8, 1, "C:\\maps\\"},
        {"folder_of_root_file", Helper::Folder, "C:\\a.tif", PathEncoding::Utf8, 1, "C:/"},
        {"folder_only_first_separator", Helper::Folder, "\\a.tif", PathEncoding::Utf8, 1, "\\"},
        {"folder_without_separator", Helper::Folder, "a.tif", PathEncoding::Utf8, 0, ""},
        {"folder_of_empty", Helper::Folder, "", PathEncoding::Utf8, 0, ""},
        {"name", Helper::FileName, "C:\\maps\\a.tif", PathEncoding::Utf8, 1, "a.tif"},
        {"name_without_folder", Helper::FileName, "a.tif", PathEncoding::Utf8, 1, "a.tif"},
        {"name_of_folder_path", Helper::FileName, "/maps/", PathEncoding::Utf8, 0, ""},
        {"name_cp932_trail_byte", Helper::FileName, kCp932Path, PathEncoding::Cp932, 1, kCp932Name},
        {"name_cp932_read_as_bytes", Helper::FileName, kCp932Path, PathEncoding::Utf8, 0, ""},
        {"name_utf8_japanese", Helper::FileName, "/地図/表.tif", PathEncoding::Utf8, 1, "表.tif"},
        {"folder_cp932_trail_byte", Helper::Folder, kCp932Path, PathEncoding::Cp932, 1,
         std::string("C:\\\x92\x6E\x90\x7D/", 8)},
        {"title", Helper::Title, "C:\\x\\name.tif", PathEncoding::Utf8, 1, "name"},
        {"title_dot_in_folder", Helper::Title, "C:\\x.y\\name", PathEncoding::Utf8, 1, "name"},
        {"title_of_dot_file", Helper::Title, "C:\\x\\.tif", PathEncoding::Utf8, 0, ""},
        {"title_two_dots", Helper::Title, "a.b.tif", PathEncoding::Utf8, 1, "a.b"},
        {"extension", Helper::Extension, "/x/a.TIF", PathEncoding::Utf8, 1, "TIF"},
        {"extension_dot_in_folder", Helper::Extension, "C:\\x.y\\name", PathEncoding::Utf8, 1, ""},
        {"replace", Helper::Replace, "C:\\x\\a.tif", PathEncoding::Utf8, 1, "C:\\x\\a.tfw"},
        {"replace_without_dot", Helper::Replace, "C:\\x\\name", PathEncoding::Utf8, 1, "C:\\x\\name.tfw"},
        {"parent_trailing_separator", Helper::Parent, "C:\\a\\b\\", PathEncoding::Utf8, 1, "C:\\a\\"},
        {"parent", Helper::Parent, "C:\\a\\b", PathEncoding::Utf8, 1, "C:\\a\\"},
        {"parent_of_native", Helper::Parent, "/home/maps/x.tif", PathEncoding::Utf8, 1, "/home/maps/"},
        {"parent_of_top", Helper::Parent, "\\a", PathEncoding::Utf8, 0, ""},
        {"long_path_refused", Helper::FileName, kLong, PathEncoding::Utf8, 0, ""},
        {"long_path_folder_refused", Helper::Folder, kLong, PathEncoding::Utf8, 0, ""},
    };
    for (const auto& c : cases) {
        char dst[kPathBufferBytes];
        // A known text in the buffer shows whether a refused call wrote to it.
        std::strcpy(dst, "untouched");
        EXPECT_EQ(Call(c.helper, dst, c.path.c_str(), c.encoding), c.result) << c.name;
        EXPECT_EQ(std::string(dst), c.result ? c.expected : "untouched") << c.name;
    }
}

TEST(PathHelpersTest, ResultsThatWouldNotFitAreRefused)
{
    // The path is 256 characters long; with ".tfw" added it comes to 260, plus the terminator.
    // Here it is the result, not the input, that is too long.
    const std::string path = "/" + std::string(255, 'a');
    char dst[kPathBufferBytes];
    std::strcpy(dst, "untouched");
    EXPECT_EQ(ReplaceExtension(dst, path.c_str(), ".tfw"), 0);
    EXPECT_STREQ(dst, "untouched");
}

TEST(PathHelpersTest, DiskFreeSpace)
{
    // Network shares give 0 with either kind of slash, and so does a folder that does not exist.
    // The last check needs at least 1 MB free on the root file system.
    EXPECT_EQ(GetDiskFreeMB("\\\\server\\share\\"), 0);
    EXPECT_EQ(GetDiskFreeMB("//server/share/"), 0);
    EXPECT_EQ(GetDiskFreeMB("/no/such/folder/"), 0);
    EXPECT_GT(GetDiskFreeMB("/"), 0);
}

} // namespace
