/*
 * Runs the built programs as separate processes, each in a temporary folder, and passes when a
 * program is still running after a short wait. Settings and display are redirected through the
 * environment, so no screen is needed.
 */
#include "tools/conversion/tests/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// Each program copied into a folder of its own beside its grid file, as an
// installation lays them out, starts into its dialog and stays up.
TEST(DatumToolPrograms, StartBesideTheirGridFile)
{
    static const struct {
        const char* program;
        const char* grid;
    } cases[] = {
        {"Datumhop", "TKY2JGD.par"},
        {"Quakeshift", "touhokutaiheiyouoki2011.par"},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString program = folder.filePath(c.program);
        // A failed assertion ends the whole test, so later programs in the table are not tried.
        ASSERT_TRUE(QFile::copy(QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools/") + c.program, program)) << c.program;
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        conversion_test::WriteBytes(folder.filePath(c.grid).toStdString(),
                                    conversion_test::GridFileText(1, conversion_test::ConstantBlock()));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        process.setProcessEnvironment(environment);
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000)) << c.program;
        // waitForFinished returns false on timeout, so false is the good result: the program was
        // still up after 1.5 seconds.
        EXPECT_FALSE(process.waitForFinished(1500)) << c.program << " ended: "
                                                    << process.readAllStandardError().toStdString();
        process.kill();
        // Waits for the killed process to end before its folder is deleted.
        process.waitForFinished(5000);
    }
}

} // namespace
