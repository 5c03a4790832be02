#pragma once
// Fixtures of the overlay tests: Shape files made by ogr2ogr from WKT rows,
// polygon files written directly where GDAL would refuse the geometry, a
// reporter that records what a job shows, and the readings of ogrinfo's
// SQLite dialect that judge the results.

#include "platform/desktop/message_box.h"
#include "tools/common/job_reporter.h"
#include "tools/common/tests/shape_fixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <utility>

namespace overlayfixture {

using shapefixture::ToolOutput;

class RecordingReporter : public toolcommon::JobReporter {
public:
    void SetText(int controlId, const QString& text) override { texts[controlId] = text; }
    void SetPos(int controlId, int position) override { positions[controlId] = position; }
    int Message(const QString& text, const QString& caption, UINT) override
    {
        messages.emplace_back(text, caption);
        return IDOK;
    }
    // With `cancelAt` set, the state turns to cancel at that read.
    std::atomic<int>& RunState() override
    {
        if (cancelAt > 0 && ++reads >= cancelAt)
            state = toolcommon::kRunStateCancel;
        return state;
    }

    QString AllMessages() const
    {
        QStringList all;
        for (const auto& m : messages)
            all << m.first;
        return all.join("\n----\n");
    }

    std::map<int, QString> texts;
    std::map<int, int> positions;
    std::vector<std::pair<QString, QString>> messages;
    int cancelAt = 0;
    int reads = 0;
    std::atomic<int> state{toolcommon::kRunStateRunning};
};

// A Shape file from rows of a CSV whose first column is the WKT geometry;
// `srs` as ogr2ogr's -a_srs (it also writes the .prj).
inline std::string MakeShape(const QDir& dir, const QString& name, const QString& header, const QStringList& rows,
                             const QString& srs = "EPSG:4326")
{
    const QString csv = dir.filePath(name + ".csv");
    QFile file(csv);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((header + "\n" + rows.join("\n") + "\n").toUtf8());
    file.close();
    const QString shp = dir.filePath(name + ".shp");
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", shp, csv, "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                        "KEEP_GEOM_COLUMNS=NO", "-oo", "AUTODETECT_TYPE=YES", "-a_srs", srs});
    return shp.toStdString();
}

using Ring = std::vector<std::pair<double, double>>;

// A file of one record per entry (rings as given) with a string field NAME.
inline std::string WritePolygons(const QDir& dir, const QString& name, const std::vector<std::vector<Ring>>& records,
                                 const QStringList& names, int shapeType = SHPT_POLYGON)
{
    const std::string path = dir.filePath(name + ".shp").toStdString();
    SHPHandle shp = SHPCreate(path.c_str(), shapeType);
    DBFHandle dbf = DBFCreate(path.c_str());
    EXPECT_TRUE(shp && dbf);
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    for (std::size_t r = 0; r < records.size(); ++r) {
        std::vector<int> starts;
        std::vector<double> xs, ys, zs;
        for (const Ring& ring : records[r]) {
            starts.push_back(static_cast<int>(xs.size()));
            for (auto [x, y] : ring) {
                xs.push_back(x);
                ys.push_back(y);
                zs.push_back(5.0);
            }
        }
        SHPObject* object = SHPCreateObject(shapeType, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                            static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data(), nullptr);
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, static_cast<int>(r), 0, names.value(static_cast<int>(r)).toUtf8().constData());
    }
    SHPClose(shp);
    DBFClose(dbf);
    return path;
}

inline Ring Square(double x, double y, double size)
{
    return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}};
}

// `count` squares of side 2, twenty to a row three apart, named n0, n1 …:
// a file whose results pass a few kilobytes.
inline std::string ManySquares(const QDir& dir, const QString& name, int count = 300)
{
    std::vector<std::vector<Ring>> squares;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        squares.push_back({Square(i % 20 * 3, i / 20 * 3, 2)});
        names << QString("n%1").arg(i);
    }
    return WritePolygons(dir, name, squares, names);
}

// The rows of an SQLite-dialect query: one map of field to value text per row.
inline std::vector<std::map<QString, QString>> Query(const std::string& shp, const QString& sql)
{
    const QString out = QString::fromUtf8(
        ToolOutput("ogrinfo", {"-ro", "-q", "-dialect", "SQLite", "-sql", sql, QString::fromStdString(shp)}));
    std::vector<std::map<QString, QString>> rows;
    static const QRegularExpression feature("^OGRFeature\\(");
    static const QRegularExpression value("^\\s+(\\w+) \\(\\w+\\) = (.*)$");
    for (const QString& line : out.split('\n')) {
        if (feature.match(line).hasMatch()) {
            rows.emplace_back();
        } else if (const auto m = value.match(line); m.hasMatch() && !rows.empty()) {
            rows.back()[m.captured(1)] = m.captured(2);
        }
    }
    return rows;
}

inline QString LayerName(const std::string& shp)
{
    return QFileInfo(QString::fromStdString(shp)).completeBaseName();
}

struct AreaAndCount {
    double area = 0;
    int count = 0;
};

inline AreaAndCount Measure(const std::string& shp)
{
    const auto rows =
        Query(shp, QString("SELECT SUM(ST_Area(geometry)) AS area, COUNT(*) AS n FROM \"%1\"").arg(LayerName(shp)));
    if (rows.empty())
        return {};
    return {rows[0].at("area").toDouble(), rows[0].at("n").toInt()};
}

} // namespace overlayfixture
