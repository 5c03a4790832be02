#pragma once
// Runs an outside program for a test (a checker such as gdalinfo or
// dbfcreate, or one of our built tools) without a shell: arguments as a
// list, optional standard input, extra environment and working folder, and
// a time limit after which the program is killed. The run says whether the
// program started, whether it ended in time, its exit status and both of
// its outputs; ToolOutput (ToolText) is the common case of a run that must
// succeed.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace platform::testing {

struct ToolRunOptions {
    QByteArray input {};                // written to standard input, which is then closed
    QProcessEnvironment environment {}; // added to the test's own environment
    QString workingFolder {};           // empty: the test's
    int timeoutMs = 120000;
};

struct ToolRun {
    bool started = false;
    bool finished = false; // ended by itself within the time limit
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    bool Succeeded() const { return started && finished && !crashed && exitCode == 0; }
};

inline std::string DescribeCommand(const QString& program, const QStringList& arguments)
{
    return (QStringList {program} + arguments).join(' ').toStdString();
}

inline ToolRun RunTool(const QString& program, const QStringList& arguments, const ToolRunOptions& options = {})
{
    QProcess process;
    if (!options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(options.environment);
        process.setProcessEnvironment(environment);
    }
    if (!options.workingFolder.isEmpty())
        process.setWorkingDirectory(options.workingFolder);
    process.start(program, arguments);
    ToolRun run;
    run.started = process.waitForStarted(10000);
    if (!run.started)
        return run;
    if (!options.input.isEmpty())
        process.write(options.input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(options.timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// What went wrong with a run that did not succeed, naming the command.
inline std::string ToolFailure(const ToolRun& run, const QString& program, const QStringList& arguments)
{
    if (!run.started)
        return program.toStdString() + " cannot be started (scripts/setup.sh installs it)";
    return DescribeCommand(program, arguments) + (run.finished ? " failed: " : " did not end in time: ")
        + run.err.toStdString();
}

// For ASSERT_TRUE and EXPECT_TRUE: success, or the failure of the run.
inline ::testing::AssertionResult ToolSucceeds(const QString& program, const QStringList& arguments,
                                               const ToolRunOptions& options = {})
{
    const ToolRun run = RunTool(program, arguments, options);
    if (run.Succeeded())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ToolFailure(run, program, arguments);
}

// Standard output of a run that must succeed; a program that does not
// start, overruns or exits non-zero fails the test with the command and its
// error output, and gives an empty result.
inline QByteArray ToolOutput(const QString& program, const QStringList& arguments, const ToolRunOptions& options = {})
{
    const ToolRun run = RunTool(program, arguments, options);
    if (!run.Succeeded()) {
        ADD_FAILURE() << ToolFailure(run, program, arguments);
        return {};
    }
    return run.out;
}

// ToolOutput as text (the tools print UTF-8).
inline QString ToolText(const QString& program, const QStringList& arguments, const ToolRunOptions& options = {})
{
    return QString::fromUtf8(ToolOutput(program, arguments, options));
}

} // namespace platform::testing
