/*
 * Checks where the program folder and the user's folders are looked up, with and without an
 * override. The overrides last for the whole process, so the fixture notes the folders in force
 * before a test and sets them again afterwards.
 */
#include "platform/system/folders.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// Restores what the test main set when a test is done.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedProgram_ = ProgramFolder();
        // With a test root R in force the documents folder is R/Documents, so its parent is the
        // root to restore.
        savedRoot_ = QFileInfo(DocumentsFolder()).path();
    }
    void TearDown() override
    {
        SetProgramFolderOverride(savedProgram_);
        SetUserFoldersOverride(savedRoot_);
    }
    QString savedProgram_;
    QString savedRoot_;
};

TEST_F(FoldersTest, ProgramFolderIsTheExecutablesFolderUnlessOverridden)
{
    // An empty override brings back the real lookup, which is compared with the target of Linux's
    // link to the running executable.
    SetProgramFolderOverride({});
    EXPECT_EQ(ProgramFolder(), QFileInfo("/proc/self/exe").canonicalPath());

    // The trailing slash must go, since callers append "/name" themselves.
    SetProgramFolderOverride("/opt/chartwise/bin/");
    EXPECT_EQ(ProgramFolder(), "/opt/chartwise/bin");
}

TEST_F(FoldersTest, TestsSeeTheBuiltProgramFolder)
{
    // The shared test main points tests at build/bin, where Chartwise and csv/ lie.
    EXPECT_TRUE(QFileInfo(ProgramFolder() + "/Chartwise").isExecutable()) << ProgramFolder().toStdString();
    EXPECT_TRUE(QFileInfo(ProgramFolder() + "/csv/epsg").isFile());
}

TEST_F(FoldersTest, UserFoldersComeFromTheDesktopOrTheTestRoot)
{
    SetUserFoldersOverride({});
    EXPECT_EQ(DocumentsFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(DownloadsFolder(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    EXPECT_EQ(UserDataFolder(), DocumentsFolder() + "/Chartwise");

    QTemporaryDir root;
    SetUserFoldersOverride(root.path());
    EXPECT_EQ(DocumentsFolder(), root.path() + "/Documents");
    EXPECT_EQ(DownloadsFolder(), root.path() + "/Downloads");
    EXPECT_EQ(UserDataFolder(), root.path() + "/Documents/Chartwise");
    EXPECT_FALSE(QFileInfo::exists(UserDataFolder())) << "nothing is created";
}

} // namespace
