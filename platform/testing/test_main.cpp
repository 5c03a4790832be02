// Test entry point of every test binary: a QApplication on the offscreen
// platform (no test ever needs a screen), settings, user folders and the
// program folder redirected away from the user's own, and no modal box or
// desktop handler that could block or open anything.
#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Boxes left unscripted are reported with the test that showed them, and
// each test starts with empty records.
class RecordsPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { platform::testing::ClearTestRecords(); }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        for (const auto& box : platform::testing::UnexpectedMessageBoxes())
            std::fprintf(stderr, "%s.%s: unscripted message box \"%s\" (caption \"%s\")\n", test.test_suite_name(),
                         test.name(), box.text.toUtf8().constData(), box.caption.toUtf8().constData());
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder for the test run\n");
        return 1;
    }
    platform::SetProfileFolder(home.filePath("config"));
    platform::SetUserFoldersOverride(home.path());
#ifdef CHARTWISE_PROGRAM_DIR
    platform::SetProgramFolderOverride(QStringLiteral(CHARTWISE_PROGRAM_DIR));
#endif
    platform::testing::InstallTestHooks();
    ::testing::UnitTest::GetInstance()->listeners().Append(new RecordsPerTest);
    return RUN_ALL_TESTS();
}
