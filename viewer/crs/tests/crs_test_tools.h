#pragma once
// The GDAL and PROJ command-line tools as independent judges of what the
// coordinate-system code reads and writes, and as makers of fixtures. A tool
// that is missing or fails makes the calling test fail with its name, never
// pass silently.

#include "platform/testing/tool_run.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace crstest {

using platform::testing::ToolOutput;

inline QJsonObject RunJson(const QString& program, const QStringList& args)
{
    return QJsonDocument::fromJson(ToolOutput(program, args)).object();
}

// PROJ's own description of an object ("EPSG:6677") as PROJJSON.
inline QJsonObject ProjInfoJson(const QString& object)
{
    return RunJson("projinfo", {"-o", "PROJJSON", "-q", object});
}

// One point through cs2cs from one definition to another; false (with a
// test failure) when the tool gives no two numbers.
inline bool Cs2cs(const std::string& from, const std::string& to, double x, double y, double* outX, double* outY)
{
    QStringList args{"-f", "%.10f"};
    args += QString::fromStdString(from).split(' ', Qt::SkipEmptyParts);
    args += "+to";
    args += QString::fromStdString(to).split(' ', Qt::SkipEmptyParts);
    QProcess process;
    process.start("cs2cs", args);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cs2cs cannot be started";
        return false;
    }
    process.write(QString("%1 %2\n").arg(x, 0, 'f', 12).arg(y, 0, 'f', 12).toUtf8());
    process.closeWriteChannel();
    process.waitForFinished();
    const QStringList fields = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(' ');
    bool okX = false, okY = false;
    if (fields.size() >= 2) {
        *outX = fields[0].toDouble(&okX);
        *outY = fields[1].toDouble(&okY);
    }
    if (!okX || !okY)
        ADD_FAILURE() << "cs2cs gave no point";
    return okX && okY;
}

inline std::string ProgramDir()
{
    return CHARTWISE_PROGRAM_DIR;
}

} // namespace crstest
