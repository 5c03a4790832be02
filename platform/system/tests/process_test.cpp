/*
 * Checks running child processes, waiting or detached, and opening files or addresses the way a
 * desktop would. The process tests use small system programs and look at the result's fields:
 * whether it started, timed out or crashed, its exit code and its output. The opening tests rely
 * on a hook that records requests; one of them takes the hook out to reach the real code and puts
 * it back at the end.
 */
#include "platform/system/process.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// Puts the three settings the tests vary into one call.
ProcessOptions Options(bool capture, int timeoutMs = -1, const QString& folder = {})
{
    ProcessOptions options;
    options.captureOutput = capture;
    options.timeoutMs = timeoutMs;
    options.workingFolder = folder;
    return options;
}

TEST(Process, RunsWithAnArgumentListAndReportsHowItEnded)
{
    // Full of characters a shell would act on. If one were involved, it would create a file named
    // pwned, which the check after the loop looks for.
    const QString tricky = "a b; touch pwned $(id) `id` \"q\" 'r' *";
    static const struct {
        const char* name;
        const char* program;
        QStringList arguments;
        bool capture;
        bool succeeded;
        int exitCode;
        // echo adds a newline and printf does not, so only the first row expects one.
        QByteArray output;
    } cases[] = {
        {"argument_passes_verbatim", "echo", {tricky}, true, true, 0, tricky.toUtf8() + "\n"},
        {"japanese_argument", "printf", {"%s", "地図"}, true, true, 0, "地図"},
        {"exit_code", "false", {}, true, false, 1, ""},
        {"output_discarded_unless_asked", "echo", {"x"}, false, true, 0, ""},
    };
    for (const auto& c : cases) {
        const ProcessResult result = RunProcess(c.program, c.arguments, Options(c.capture));
        EXPECT_TRUE(result.started) << c.name;
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.Succeeded(), c.succeeded) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists("pwned"));
}

TEST(Process, CapturesErrorOutputAndRunsInTheGivenFolder)
{
    QTemporaryDir folder;
    const ProcessResult result =
        RunProcess("sh", {"-c", "pwd; echo oops >&2; exit 3"}, Options(true, -1, folder.path()));
    EXPECT_EQ(result.exitCode, 3);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link and be printed under another name.
    EXPECT_EQ(QFileInfo(QString::fromUtf8(result.output.trimmed())).canonicalFilePath(),
              QFileInfo(folder.path()).canonicalFilePath());
    // Standard error arrives in its own field, apart from the folder name on standard output.
    EXPECT_EQ(result.errorOutput, "oops\n");
    EXPECT_FALSE(result.Succeeded());
}

TEST(Process, TimeLimitKillsTheChild)
{
    QElapsedTimer clock;
    clock.start();
    // The child would run for 20 seconds; a limit of 200 ms and the 5 second bound below show that
    // it was ended early.
    const ProcessResult result = RunProcess("sleep", {"20"}, Options(false, 200));
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(Process, FailuresToStartAndCrashesAreReported)
{
    const ProcessResult missing = RunProcess("/nonexistent/gdalsrsinfo", {"x.shp"});
    EXPECT_FALSE(missing.started);
    // The message has to name the program, so that a user can tell what is absent.
    EXPECT_TRUE(missing.error.contains("gdalsrsinfo")) << missing.error.toStdString();

    // $$ is the shell's own process number, so the shell ends itself by a signal. That counts as
    // started and crashed, unlike a program that could not be run.
    const ProcessResult crashed = RunProcess("sh", {"-c", "kill -SEGV $$"});
    EXPECT_TRUE(crashed.started);
    EXPECT_TRUE(crashed.crashed);
    EXPECT_FALSE(crashed.Succeeded());
}

TEST(Process, AChattyChildWithoutCaptureDoesNotBlock)
{
    QElapsedTimer clock;
    clock.start();
    // Fifty million bytes are far more than a pipe holds. If the output went into a pipe that
    // nobody empties, head would stall until the time limit and the run would not succeed.
    const ProcessResult result = RunProcess("head", {"-c", "50000000", "/dev/zero"}, Options(false, 20000));
    EXPECT_TRUE(result.Succeeded());
    EXPECT_TRUE(result.output.isEmpty());
}

TEST(Process, DetachedStartDoesNotWait)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath("started");
    // The short sleep leaves time to see that the marker is not there yet. Its name is relative,
    // so finding it in the folder also proves the working folder.
    EXPECT_TRUE(StartProcessDetached("sh", {"-c", "sleep 0.2; touch started"}, folder.path()));
    EXPECT_FALSE(QFileInfo::exists(marker));
    // Polls until the marker turns up, for five seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 5000));
    EXPECT_FALSE(StartProcessDetached("/nonexistent/Reprojector", {}));
}

TEST(ShellOpen, TestsRecordRequestsInsteadOfOpening)
{
    EXPECT_TRUE(ShellOpen("https://example.invalid/Chartwise.zip"));
    // The whole list is compared, so an extra request would fail the test too.
    EXPECT_EQ(platform::testing::ShellOpenRequests(), QStringList{"https://example.invalid/Chartwise.zip"});
}

TEST(ShellOpen, StartsAProgramFileInItsFolderAndRefusesWhatIsNotThere)
{
    // An empty hook lets ShellOpen do its real work; the old one is kept for the end of the test.
    const ShellOpenHook saved = SetShellOpenHook({});
    QTemporaryDir folder;
    const QString tool = folder.filePath("Tool");
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\npwd > ran\n");
    // Must be closed before it is run: the text has to be on disk, and Linux refuses to execute a
    // file that is open for writing.
    script.close();
    // The owner's execute bit is what makes the script a program that can be started.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(ShellOpen(tool));
    const QString ran = folder.filePath("ran");
    // Waits for content and not just for the file, since the shell creates it before pwd has
    // written to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(ran).size() > 0; }, 5000));
    QFile output(ran);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_EQ(QFileInfo(QString::fromUtf8(output.readAll().trimmed())).canonicalFilePath(),
              QFileInfo(folder.path()).canonicalFilePath());

    EXPECT_FALSE(ShellOpen(folder.filePath("missing.xml")));
    EXPECT_FALSE(ShellOpen(""));
    SetShellOpenHook(saved);
}

} // namespace
