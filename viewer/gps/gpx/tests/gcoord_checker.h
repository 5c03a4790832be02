#pragma once
// gcoord (installed with npm under the build folder) as the judge of the
// China offsets in the GPS tests, with a few GPS points in central Beijing
// and the ground distance between two nearby points.

#include "geodata/tests/npm_checker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gpstest {

// Two waypoints and a track of three points near Tiananmen, in WGS 84.
inline const char* kBeijingGpx = R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<wpt lat="39.907336" lon="116.391300"><name>A</name></wpt>
<wpt lat="39.915000" lon="116.404000"><name>B</name></wpt>
<trk><trkseg>
<trkpt lat="39.900000" lon="116.380000"/>
<trkpt lat="39.910000" lon="116.390000"/>
<trkpt lat="39.920000" lon="116.400000"/>
</trkseg></trk></gpx>)";

struct GeoPoint {
    double lon = 0.0;
    double lat = 0.0;
};

// Installs gcoord once; a missing Node.js or npm fails the test, with the reason.
inline ::testing::AssertionResult GcoordReady()
{
    if (QStandardPaths::findExecutable("node").isEmpty() || QStandardPaths::findExecutable("npm").isEmpty())
        return ::testing::AssertionFailure() << "Node.js with npm is needed for the check against gcoord";
    QString error;
    if (!npmchecker::Ensure("gcoord", "1.0.8", &error))
        return ::testing::AssertionFailure() << error.toStdString();
    return ::testing::AssertionSuccess();
}

// gcoord's transform of each point between two of its systems ("WGS84", "GCJ02", "BD09").
inline std::vector<GeoPoint> Gcoord(const std::vector<GeoPoint>& points, const char* from, const char* to)
{
    QJsonArray in;
    for (const GeoPoint& p : points)
        in.append(QJsonArray {p.lon, p.lat});
    QProcess node;
    node.start("node", {"-e",
                        QStringLiteral("const g = require(process.argv[1]);"
                                       "const p = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
                                       "console.log(JSON.stringify(p.map(q => g.transform(q, g.%1, g.%2))));")
                            .arg(from, to),
                        npmchecker::PackageFolder("gcoord")});
    node.write(QJsonDocument(in).toJson());
    node.closeWriteChannel();
    EXPECT_TRUE(node.waitForFinished(30000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    std::vector<GeoPoint> out;
    for (const QJsonValue& p : QJsonDocument::fromJson(node.readAllStandardOutput()).array())
        out.push_back({p.toArray()[0].toDouble(), p.toArray()[1].toDouble()});
    EXPECT_EQ(out.size(), points.size());
    return out;
}

// Metres between two points a few kilometres apart at most.
inline double Metres(const GeoPoint& a, const GeoPoint& b)
{
    const double k = 6371000.0 * M_PI / 180.0;
    return std::hypot((a.lat - b.lat) * k, (a.lon - b.lon) * k * std::cos(a.lat * M_PI / 180.0));
}

} // namespace gpstest
