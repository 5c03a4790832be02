#pragma once
// Elevation tiles made by gdal_translate from a grid of values, and their
// samples as gdallocationinfo reads them: fixtures and judge independent of
// the reader under test. Each returns false when the tool is missing or
// fails, and the tests fail with that message rather than pass.

#include "platform/testing/tool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace demfixtures {

struct Grid {
    int columns = 4;
    int rows = 4;
    std::vector<double> values; // row by row from the north-west corner
    double west = 0;
    double north = 0;
    double east = 0;
    double south = 0;
    QString type = "Float32"; // gdal_translate -ot
    QString noData;            // empty: none
    QStringList options;       // extra gdal_translate arguments
};

// Writes the grid as a GeoTIFF at `path` (folders made as needed).
inline bool MakeTile(const Grid& grid, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString source = path + ".asc";
    QFile text(source);
    if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString content = QString("ncols %1\nnrows %2\nxllcorner 0\nyllcorner 0\ncellsize 1\n")
                          .arg(grid.columns)
                          .arg(grid.rows);
    for (int row = 0; row < grid.rows; ++row) {
        QStringList line;
        for (int column = 0; column < grid.columns; ++column)
            line << QString::number(grid.values.at(row * grid.columns + column), 'g', 17);
        content += line.join(' ') + '\n';
    }
    text.write(content.toUtf8());
    text.close();

    QStringList args {"-q", "-of", "GTiff", "-ot", grid.type, "-a_srs", "EPSG:4326", "-a_ullr",
                      QString::number(grid.west, 'g', 17), QString::number(grid.north, 'g', 17),
                      QString::number(grid.east, 'g', 17), QString::number(grid.south, 'g', 17)};
    if (!grid.noData.isEmpty())
        args << "-a_nodata" << grid.noData;
    args << grid.options << source << path;
    const bool made = platform::testing::RunTool("gdal_translate", args).Succeeded();
    QFile::remove(source);
    return made && QFileInfo::exists(path);
}

// The raw sample under (lat, lon), no-data values included.
inline bool LocationValue(const QString& path, double lat, double lon, double* value)
{
    const platform::testing::ToolRun run = platform::testing::RunTool(
        "gdallocationinfo", {"-valonly", "-geoloc", path, QString::number(lon, 'g', 17), QString::number(lat, 'g', 17)});
    if (!run.Succeeded())
        return false;
    bool ok = false;
    *value = QString::fromUtf8(run.out).trimmed().toDouble(&ok);
    return ok;
}

} // namespace demfixtures
