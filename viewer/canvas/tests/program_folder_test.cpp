/*
 * Checks that the program folder ends in exactly one separator, with an overridden folder and with
 * the real one. The override outlives a test, so each test puts the build's folder back.
 */
#include "viewer/canvas/program_folder.h"

#include "platform/system/folders.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramFolder, EndsInSeparatorSoRelativePathsAppend)
{
    static const struct {
        const char* name;
        const char* folder;
        const char* expected;
    } cases[] = {
        {"plain", "/opt/chartwise", "/opt/chartwise/"},
        {"already_terminated", "/opt/chartwise/", "/opt/chartwise/"},
        {"japanese", "/home/利用者/地図", "/home/利用者/地図/"},
    };
    for (const auto& c : cases) {
        platform::SetProgramFolderOverride(QString::fromUtf8(c.folder));
        EXPECT_EQ(GetProgramFolder(), c.expected) << c.name;
    }
    platform::SetProgramFolderOverride(QStringLiteral(CHARTWISE_PROGRAM_DIR));
}

TEST(ProgramFolder, RealFolderOfTheRunningProgram)
{
    platform::SetProgramFolderOverride({});
    const std::string folder = GetProgramFolder();
    // Restored before the assertions, because a failing ASSERT_FALSE returns from the test at
    // once.
    platform::SetProgramFolderOverride(QStringLiteral(CHARTWISE_PROGRAM_DIR));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
}

} // namespace
