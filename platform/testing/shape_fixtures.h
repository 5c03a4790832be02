#pragma once
// Shape files of one feature, written by ogr2ogr (gdal-bin) from GeoJSON, so
// that the shape type comes from a writer that is not ours.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace workspacetest {

inline std::string MakeShape(const QTemporaryDir& dir, const char* name, const char* geometry)
{
    const QString json = dir.filePath(QString(name) + ".geojson");
    QFile file(json);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                              "\"properties\":{\"id\":1},\"geometry\":%1}]}")
                   .arg(geometry)
                   .toUtf8());
    file.close();
    const QString shp = dir.filePath(QString(name) + ".shp");
    QProcess ogr;
    ogr.start("ogr2ogr", {"-f", "ESRI Shapefile", shp, json});
    EXPECT_TRUE(ogr.waitForFinished(30000) && ogr.exitCode() == 0)
        << "ogr2ogr (gdal-bin) must be installed: " << ogr.readAllStandardError().toStdString();
    return shp.toStdString();
}

} // namespace workspacetest
