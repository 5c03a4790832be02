/*
 * Checks that a path is cut behind its last separator, which may be a backslash, a slash or a
 * drive colon, and that a bare name gives an empty folder.
 */
#include "platform/system/path_folder.h"

#include <gtest/gtest.h>

TEST(GetPathFolder, KeepsTheSeparatorOfTheFolderPart)
{
    static const struct {
        const char* name;
        const char* path;
        // The split looks at the text alone: "/data/maps" loses "maps".
        const char* folder;
    } cases[] = {
        {"windows_file", "D:\\data\\roads.shp", "D:\\data\\"},
        {"posix_file", "/data/maps/roads.shp", "/data/maps/"},
        {"folder_with_separator", "/data/maps/", "/data/maps/"},
        {"folder_without_separator_gives_parent", "/data/maps", "/data/"},
        {"drive_only", "D:roads.shp", "D:"},
        {"bare_name", "roads.shp", ""},
        {"root_file", "/roads.shp", "/"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::GetPathFolder(c.path), c.folder) << c.name;
}
