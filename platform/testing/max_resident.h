#pragma once
// Peak memory of a run in a process of its own, for the tests that bound
// what a hostile file may take: the maximum resident size, exit status and
// wall time of one program run, as /usr/bin/time -v (package time) reports.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace platform::testing {

struct MeasuredRun {
    long kilobytes = -1; // -1 when it could not be measured (a failure is added)
    int exitCode = -1;
    qint64 milliseconds = 0;
    QString output; // standard output
};

inline MeasuredRun RunMeasured(const QString& program, const QStringList& arguments)
{
    MeasuredRun run;
    QProcess time;
    QElapsedTimer clock;
    clock.start();
    time.start("/usr/bin/time", QStringList{"-v", program} + arguments);
    if (!time.waitForFinished(60000)) {
        ADD_FAILURE() << "/usr/bin/time (package time) is needed to measure a run of " << program.toStdString();
        return run;
    }
    run.milliseconds = clock.elapsed();
    run.output = QString::fromUtf8(time.readAllStandardOutput());
    const QString report = QString::fromUtf8(time.readAllStandardError());
    const QRegularExpressionMatch size = QRegularExpression("Maximum resident set size \\(kbytes\\): (\\d+)").match(report);
    const QRegularExpressionMatch status = QRegularExpression("Exit status: (\\d+)").match(report);
    if (!size.hasMatch() || !status.hasMatch()) {
        ADD_FAILURE() << "no measure in: " << report.toStdString();
        return run;
    }
    run.exitCode = status.captured(1).toInt();
    run.kilobytes = size.captured(1).toLong();
    return run;
}

} // namespace platform::testing
