#pragma once
// Base files for the new-map tests, made by GDAL's own tools in a temporary
// folder: Shape files from a few GeoJSON features, and small grey images
// turned into GeoTIFF or JPEG 2000 with an assigned system and corners.

#include "viewer/crs/tests/crs_test_tools.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace crstest {

// Two points 4500.5 by 6200.25 apart: x -1000..3500.5, y -4200.25..2000.
inline const char* kTwoPoints = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"a","n":1},"geometry":{"type":"Point","coordinates":[-1000,2000]}},
{"type":"Feature","properties":{"name":"b","n":2},"geometry":{"type":"Point","coordinates":[3500.5,-4200.25]}}]})";

class Fixtures {
public:
    std::string Path(const QString& name) const { return dir_.filePath(name).toStdString(); }

    std::string Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(bytes);
        return Path(name);
    }

    // `srs` empty: the Shape file has no ".prj".
    std::string Shape(const QString& name, const char* geojson, const QString& srs) const
    {
        const std::string input = Write(name + ".geojson", geojson);
        QStringList args{"-f", "ESRI Shapefile", dir_.filePath(name + ".shp"), QString::fromStdString(input)};
        if (!srs.isEmpty())
            args << "-a_srs" << srs;
        ToolOutput("ogr2ogr", args);
        if (srs.isEmpty())
            QFile::remove(dir_.filePath(name + ".prj"));
        return Path(name + ".shp");
    }

    // A grey image of width x height pixels (binary PGM).
    std::string Pgm(const QString& name, int width, int height) const
    {
        QByteArray bytes = QString("P5\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
        bytes += QByteArray(width * height, char(128));
        return Write(name, bytes);
    }

    // gdal_translate of a grey image into `name` with extra options
    // ("-a_srs", "EPSG:6668", "-a_ullr", ...).
    std::string Image(const QString& name, int width, int height, const QStringList& options) const
    {
        const std::string source = Pgm(name + ".src.pgm", width, height);
        ToolOutput("gdal_translate", QStringList{"-q"} + options + QStringList{QString::fromStdString(source), dir_.filePath(name)});
        return Path(name);
    }

private:
    QTemporaryDir dir_;
};

} // namespace crstest
