#include "tools/common/gsi_code.h"
#include "tools/common/tool_file_lists.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::vector<std::string> Paths(const toolcommon::GsiCodeArray& codes)
{
    std::vector<std::string> paths;
    for (const auto& c : codes)
        paths.push_back(c.folder + "|" + c.name);
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ScanSourceFolder, FindsEndingsAtAnyDepth)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    for (const char* name : {"a.zip", "sub/b.ZIP", "c.zip.txt", "abczip", "sub/deep/er/d.zip", "x.MEM", "sub/y.mem"})
        Touch(fs::path(root) / name);

    static const struct {
        const char* name;
        std::string folder;
        const char* ending;
        std::vector<std::string> expected;
    } cases[] = {
        {"zip_any_case_no_dot", root, "zip",
         {root + "/sub/deep/er|d.zip", root + "/sub|b.ZIP", root + "|a.zip", root + "|abczip"}},
        {"trailing_separator", root + "/sub/", "zip", {root + "/sub/deep/er|d.zip", root + "/sub|b.ZIP"}},
        {"mem_upper_ending", root, "MEM", {root + "/sub|y.mem", root + "|x.MEM"}},
        {"nothing_found", root, "TEM", {}},
        {"missing_folder", root + "/missing", "zip", {}},
    };
    for (const auto& c : cases) {
        toolcommon::GsiCodeArray codes;
        toolcommon::ScanSourceFolder(c.folder, c.ending, codes);
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Paths(codes), expected) << c.name;
        for (const auto& code : codes)
            EXPECT_EQ(code.selected, 0) << c.name;
    }
}

TEST(ScanSourceFolder, ListsSubFolderBeforeParentsLaterEntriesAndAppends)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    Touch(fs::path(root) / "sub" / "inner.zip");
    Touch(fs::path(root) / "outer.zip");
    fs::create_directory_symlink(root, fs::path(root) / "sub" / "loop");

    toolcommon::GsiCodeArray codes{{1, "earlier", "kept.zip"}};
    toolcommon::ScanSourceFolder(root, "zip", codes);
    ASSERT_EQ(codes.size(), 3u) << "a link back up the tree is not followed round";
    EXPECT_EQ(codes[0].name, "kept.zip");
    // Depth first: every entry of sub comes at the place where sub was listed.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(root))
        entries.push_back(e.path().filename().string());
    const bool subFirst = std::find(entries.begin(), entries.end(), "sub") < std::find(entries.begin(), entries.end(), "outer.zip");
    EXPECT_EQ(codes[subFirst ? 1 : 2].name, "inner.zip");
}

class FileLists : public ::testing::Test {
protected:
    QListWidget candidates;
    QListWidget chosen;
    toolcommon::ToolFileLists lists{&candidates, &chosen};

    void SetUp() override
    {
        lists.Codes() = {
            {0, "/d/a", "5339.zip"}, {0, "/d/b", "5340.zip"}, {0, "/d/c", "5339.zip"}, {0, "/d/c", "5441.zip"},
        };
        lists.ShowScanResult();
    }

    static std::vector<std::string> Lines(const QListWidget& list)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < list.count(); ++i)
            lines.push_back(list.item(i)->text().toStdString());
        return lines;
    }

    static void Select(QListWidget& list, const std::vector<int>& rows)
    {
        for (int row : rows)
            list.item(row)->setSelected(true);
    }
};

TEST_F(FileLists, MovesKeepArrayOrderAndMoveSameNamesTogether)
{
    enum class Move { AddAll, AddSelected, RemoveSelected, RemoveAll };
    static const struct {
        const char* name;
        std::vector<std::pair<Move, std::vector<int>>> steps; // move and the rows selected before it
        std::vector<std::string> candidates;
        std::vector<std::string> chosen;
    } cases[] = {
        {"after_scan", {}, {"5339.zip", "5340.zip", "5339.zip", "5441.zip"}, {}},
        {"add_all", {{Move::AddAll, {}}}, {}, {"5339.zip", "5340.zip", "5339.zip", "5441.zip"}},
        {"add_all_then_remove_all_restores",
         {{Move::AddAll, {}}, {Move::RemoveAll, {}}},
         {"5339.zip", "5340.zip", "5339.zip", "5441.zip"},
         {}},
        {"same_name_moves_together", {{Move::AddSelected, {2}}}, {"5340.zip", "5441.zip"}, {"5339.zip", "5339.zip"}},
        {"chosen_keeps_array_order",
         {{Move::AddSelected, {3}}, {Move::AddSelected, {0}}},
         {"5340.zip"},
         {"5339.zip", "5339.zip", "5441.zip"}},
        {"remove_selected_back",
         {{Move::AddAll, {}}, {Move::RemoveSelected, {1, 3}}},
         {"5340.zip", "5441.zip"},
         {"5339.zip", "5339.zip"}},
        {"no_selection_only_rebuilds", {{Move::AddSelected, {}}}, {"5339.zip", "5340.zip", "5339.zip", "5441.zip"}, {}},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& [move, rows] : c.steps) {
            switch (move) {
            case Move::AddAll: lists.OnAddAll(); break;
            case Move::AddSelected: Select(candidates, rows); lists.OnAddSelected(); break;
            case Move::RemoveSelected: Select(chosen, rows); lists.OnRemoveSelected(); break;
            case Move::RemoveAll: lists.OnRemoveAll(); break;
            }
        }
        EXPECT_EQ(Lines(candidates), c.candidates) << c.name;
        EXPECT_EQ(Lines(chosen), c.chosen) << c.name;
        EXPECT_TRUE(candidates.selectedItems().isEmpty() && chosen.selectedItems().isEmpty())
            << c.name << ": selections are dropped by a move";
    }
}

TEST_F(FileLists, ChosenEntriesKeepTheirFolders)
{
    Select(candidates, {0});
    lists.OnAddSelected();
    const toolcommon::GsiCodeArray picked = lists.ChosenEntries();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].folder, "/d/a");
    EXPECT_EQ(picked[1].folder, "/d/c");

    lists.Clear();
    EXPECT_TRUE(lists.Codes().empty());
    EXPECT_EQ(candidates.count() + chosen.count(), 0);
}

TEST_F(FileLists, ListsToggleSelectionWithoutModifiers)
{
    EXPECT_EQ(candidates.selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_FALSE(candidates.isSortingEnabled());
}

} // namespace
