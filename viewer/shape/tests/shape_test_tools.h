#pragma once
// Fixtures and judges of the Shape tests: data sets written by ogr2ogr from
// CSV with WKT geometries or by shapelib's own writer, and the answers of
// ogrinfo and shptreedump. A tool that is missing or fails makes the test
// fail with its name, never pass silently.

#include "platform/testing/tool_run.h"

#include "platform/testing/unwritable_path.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <string>
#include <utility>
#include <vector>

namespace shapetest {

using platform::testing::ToolOutput;

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A data set from CSV rows whose last column "WKT" holds the geometry; the
// .csvt gives the field types. Text fields are written in CP932.
inline std::string MakeShapeFromCsv(const QTemporaryDir& dir, const QString& name, const QString& csv,
                                    const QString& csvt)
{
    const QString csvPath = dir.filePath(name + ".csv");
    WriteFile(csvPath, csv.toUtf8());
    WriteFile(dir.filePath(name + ".csvt"), csvt.toUtf8());
    const QString shp = dir.filePath(name + ".shp");
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                        "KEEP_GEOM_COLUMNS=NO", shp, csvPath});
    return shp.toStdString();
}

// Points written by shapelib with one integer field "id".
inline std::string MakePointShape(const QString& path, const std::vector<std::pair<double, double>>& points)
{
    const std::string base = path.toStdString();
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(base.c_str());
    EXPECT_TRUE(shp && dbf) << base;
    if (!shp || !dbf)
        return base;
    const int field = DBFAddField(dbf, "id", FTInteger, 9, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        double x = points[i].first;
        double y = points[i].second;
        SHPObject* object = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        const int id = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteIntegerAttribute(dbf, id, field, static_cast<int>(i));
    }
    SHPClose(shp);
    DBFClose(dbf);
    return base;
}

// A grid of columns x rows points one unit apart from (x0, y0).
inline std::vector<std::pair<double, double>> GridPoints(int columns, int rows, double x0 = 0.0, double y0 = 0.0)
{
    std::vector<std::pair<double, double>> points;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            points.emplace_back(x0 + c, y0 + r);
    }
    return points;
}

// The record numbers shptreedump finds in an index file for a box.
inline std::vector<int> TreeDumpSearch(const std::string& shp, const std::string& qix, double minX, double minY,
                                       double maxX, double maxY)
{
    const QString out = QString::fromUtf8(ToolOutput(
        "shptreedump", {"-search", QString::number(minX, 'f', 6), QString::number(minY, 'f', 6),
                        QString::number(maxX, 'f', 6), QString::number(maxY, 'f', 6), "-i",
                        QString::fromStdString(qix), QString::fromStdString(shp)}));
    std::vector<int> ids;
    const qsizetype at = out.indexOf("Result:");
    if (at < 0) {
        ADD_FAILURE() << "shptreedump gave no result line: " << out.toStdString();
        return ids;
    }
    const QString line = out.mid(at + 7).section('\n', 0, 0);
    for (const QString& field : line.split(' ', Qt::SkipEmptyParts))
        ids.push_back(field.toInt());
    return ids;
}

// The summary of ogrinfo -al -so.
struct OgrSummary {
    QString geometry;
    int featureCount = -1;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    struct Field {
        QString name;
        QString type;
        int width = 0;
        int decimals = 0;
    };
    std::vector<Field> fields;
};

inline OgrSummary OgrInfoSummary(const std::string& shp)
{
    OgrSummary summary;
    const QStringList lines = QString::fromUtf8(
                                  ToolOutput("ogrinfo", {"--config", "SHAPE_ENCODING", "CP932", "-al", "-so",
                                                      QString::fromStdString(shp)}))
                                  .split('\n');
    static const QRegularExpression extent(R"(^Extent: \(([-\d.]+), ([-\d.]+)\) - \(([-\d.]+), ([-\d.]+)\))");
    static const QRegularExpression field(R"(^(\S+): (\S+) \((\d+)\.(\d+)\)$)");
    for (const QString& line : lines) {
        if (line.startsWith("Geometry: "))
            summary.geometry = line.mid(10).trimmed();
        else if (line.startsWith("Feature Count: "))
            summary.featureCount = line.mid(15).toInt();
        else if (const auto m = extent.match(line); m.hasMatch()) {
            summary.minX = m.captured(1).toDouble();
            summary.minY = m.captured(2).toDouble();
            summary.maxX = m.captured(3).toDouble();
            summary.maxY = m.captured(4).toDouble();
        } else if (const auto f = field.match(line.trimmed()); f.hasMatch() && !line.startsWith("Layer")) {
            summary.fields.push_back({f.captured(1), f.captured(2), f.captured(3).toInt(), f.captured(4).toInt()});
        }
    }
    return summary;
}

// The attribute values ogrinfo -al prints, per feature, by field name; the
// table read as CP932, or with an empty encoding as its .cpg says.
inline std::vector<std::vector<std::pair<QString, QString>>> OgrInfoValues(const std::string& shp,
                                                                           const QString& encoding = "CP932")
{
    std::vector<std::vector<std::pair<QString, QString>>> features;
    QStringList args = {"-al", QString::fromStdString(shp)};
    if (!encoding.isEmpty())
        args = QStringList{"--config", "SHAPE_ENCODING", encoding} + args;
    const QStringList lines = QString::fromUtf8(ToolOutput("ogrinfo", args)).split('\n');
    static const QRegularExpression value(R"(^  (\S+) \(\S+\) = (.*)$)");
    for (const QString& line : lines) {
        if (line.startsWith("OGRFeature("))
            features.emplace_back();
        else if (const auto m = value.match(line); m.hasMatch() && !features.empty())
            features.back().emplace_back(m.captured(1), m.captured(2));
    }
    return features;
}

// A file made unwritable for this process while the guard lives.
using UnwritableFile = platform::testing::UnwritablePath;

} // namespace shapetest
