#pragma once
// Independent tools as judges of the canvas and the layers: proj-bin for
// conversions and distances, and any program by name (gdal, ImageMagick,
// geotiff-bin) for files. Each reports when the tool is missing or answers
// nothing, and the tests fail with that message rather than pass.

#include "platform/testing/tool_run.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace testtools {

// Standard output of a program run without a shell; *ok is false when it is
// missing or fails (its error output then goes into *error when given).
inline QByteArray RunCapture(const QString& program, const QStringList& args, bool* ok,
                             QString* error = nullptr)
{
    const platform::testing::ToolRun run = platform::testing::RunTool(program, args, {.timeoutMs = 30000});
    *ok = run.Succeeded();
    if (error)
        *error = program + ": " + QString::fromLocal8Bit(run.err);
    return run.out;
}

// The numbers a program prints for `input`; false when it fails or prints
// anything else.
inline bool PrintedNumbers(const QString& program, const QStringList& args, const QString& input,
                           std::vector<double>* numbers)
{
    const platform::testing::ToolRun run = platform::testing::RunTool(program, args, {.input = input.toUtf8()});
    if (!run.Succeeded())
        return false;
    numbers->clear();
    for (const QString& field : QString::fromUtf8(run.out).simplified().split(' ')) {
        bool ok = false;
        const double value = field.toDouble(&ok);
        if (!ok)
            return false;
        numbers->push_back(value);
    }
    return !numbers->empty();
}

// One point through cs2cs from one definition to another.
inline bool Cs2cs(const std::string& from, const std::string& to, double x, double y, double* outX, double* outY)
{
    QStringList args {"-f", "%.10f"};
    args += QString::fromStdString(from).split(' ', Qt::SkipEmptyParts);
    args += "+to";
    args += QString::fromStdString(to).split(' ', Qt::SkipEmptyParts);
    std::vector<double> numbers;
    if (!PrintedNumbers("cs2cs", args, QString("%1 %2\n").arg(x, 0, 'f', 12).arg(y, 0, 'f', 12), &numbers)
        || numbers.size() < 2)
        return false;
    *outX = numbers[0];
    *outY = numbers[1];
    return true;
}

// geod -I on the named ellipsoid: forward azimuth (-180 to 180), back
// azimuth and distance in metres.
inline bool GeodInverse(const char* ellipsoid, double lat1, double lon1, double lat2, double lon2,
                        std::vector<double>* numbers)
{
    return PrintedNumbers("geod", {"-I", QString("+ellps=%1").arg(ellipsoid), "-f", "%.6f"},
                   QString("%1 %2 %3 %4\n").arg(lat1, 0, 'f', 10).arg(lon1, 0, 'f', 10).arg(lat2, 0, 'f', 10)
                       .arg(lon2, 0, 'f', 10),
                   numbers)
        && numbers->size() >= 3;
}

// Geodesic distance in metres through geod -I on the named ellipsoid.
inline bool GeodDistance(const char* ellipsoid, double lat1, double lon1, double lat2, double lon2, double* d)
{
    std::vector<double> numbers;
    if (!GeodInverse(ellipsoid, lat1, lon1, lat2, lon2, &numbers))
        return false;
    *d = numbers[2];
    return true;
}

// The forward azimuth in degrees (-180 to 180) through geod -I.
inline bool GeodAzimuth(const char* ellipsoid, double lat1, double lon1, double lat2, double lon2, double* azimuth)
{
    std::vector<double> numbers;
    if (!GeodInverse(ellipsoid, lat1, lon1, lat2, lon2, &numbers))
        return false;
    *azimuth = numbers[0];
    return true;
}

} // namespace testtools
