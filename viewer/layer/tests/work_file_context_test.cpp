/*
 * Tests how file paths written in a map are read against the map's folder and turned back into
 * text for saving. ResolvePath makes the full path; StoredPath gives the relative text back only
 * while a WriteScope names the folder it was read against. The maps folder is shared state, so the
 * fixture sets it before each test and clears it after.
 */
#include "viewer/layer/work_file_context.h"

#include <gtest/gtest.h>

namespace {

class WorkFileContextTest : public ::testing::Test {
protected:
    void SetUp() override { WorkFileContext::SetFolder("/maps/kanto"); }
    void TearDown() override { WorkFileContext::SetFolder({}); }
};

// For "..\\shared\\dem.tif" the backslashes become slashes, the text is joined to /maps/kanto, and
// the parent step leaves /maps/shared/dem.tif. Drive letters and leading backslashes keep a path
// exactly as written.
TEST_F(WorkFileContextTest, PathsResolveAgainstTheMapsFolder)
{
    static const struct {
        const char* name;
        const char* stored;
        const char* resolved;
    } cases[] = {
        {"relative_with_backslashes", "data\\道路\\roads.shp", "/maps/kanto/data/道路/roads.shp"},
        {"relative_with_slashes", "data/roads.shp", "/maps/kanto/data/roads.shp"},
        {"parent_folder", "..\\shared\\dem.tif", "/maps/shared/dem.tif"},
        {"dot_folder", ".\\a.tif", "/maps/kanto/a.tif"},
        {"absolute_here", "/srv/gis/a.tif", "/srv/gis/a.tif"},
        {"windows_drive_stays_as_written", "C:\\地図\\a.tif", "C:\\地図\\a.tif"},
        {"windows_drive_relative", "D:a.tif", "D:a.tif"},
        {"windows_network_share", "\\\\server\\maps\\a.tif", "\\\\server\\maps\\a.tif"},
        {"windows_root_of_drive", "\\maps\\a.tif", "\\maps\\a.tif"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkFileContext::ResolvePath(c.stored), c.resolved) << c.name;
}

TEST_F(WorkFileContextTest, RelativeTextIsStoredAgainOnlyIntoTheSameFolder)
{
    const std::string resolved = WorkFileContext::ResolvePath("images\\sheet.tif");
    ASSERT_EQ(resolved, "/maps/kanto/images/sheet.tif");
    {
        // The scope needs a name: an unnamed temporary would end before the next line. The
        // original backslash must come back too, which the resolved path alone cannot tell.
        const WorkFileContext::WriteScope sameFolder("/maps/kanto");
        EXPECT_EQ(WorkFileContext::StoredPath(resolved), "images\\sheet.tif");
    }
    {
        const WorkFileContext::WriteScope otherFolder("/backup/");
        EXPECT_EQ(WorkFileContext::StoredPath(resolved), resolved) << "a relative text would name another file there";
    }
    EXPECT_EQ(WorkFileContext::StoredPath("/srv/gis/a.tif"), "/srv/gis/a.tif") << "paths never read relative stay";

    // The write folder matches the new maps folder, yet the text was read against the old one, so
    // the full path is kept.
    WorkFileContext::SetFolder("/maps/tohoku/");
    const WorkFileContext::WriteScope intoNewMapsFolder("/maps/tohoku");
    EXPECT_EQ(WorkFileContext::StoredPath(resolved), resolved)
        << "read against another map's folder, the text no longer names the file";
}

} // namespace
