#pragma once
// The check that Routecast's and Pointforge's GPX tests share: a GPX file
// of many tracks and segments, and its lines compared with GDAL's tracks
// layer of the same file.

#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pointforge::testing {

// 39 tracks of three points a segment, the last three of two segments;
// names with markup and Japanese.
inline std::string ManyTracksGpx()
{
    std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (int t = 0; t < 39; ++t) {
        gpx += "<trk><name>" + (t % 2 ? "道 " + std::to_string(t) : "A&amp;B " + std::to_string(t)) + "</name>";
        for (int s = 0; s < (t >= 36 ? 2 : 1); ++s) {
            gpx += "<trkseg>";
            for (int p = 0; p < 3; ++p)
                gpx += "<trkpt lat=\"" + std::to_string(35 + t * 0.01 + p * 0.001) + "\" lon=\"" +
                       std::to_string(139 + s * 0.1 + p * 0.002) + "\"><ele>" + std::to_string(p) + "</ele></trkpt>";
            gpx += "</trkseg>";
        }
        gpx += "</trk>\n";
    }
    return gpx + "</gpx>\n";
}
constexpr int kManyTracksSegments = 42;
constexpr int kManyTracksPoints = 42 * 3;

// ogrinfo's features of a layer: the name field and the lines of each
// geometry as lists of "x y" texts.
struct OgrTrack {
    QString name;
    std::vector<QStringList> lines;
};

inline std::vector<OgrTrack> OgrTracks(const QStringList& arguments)
{
    const QString out = RunTool("ogrinfo", arguments);
    std::vector<OgrTrack> tracks;
    const QRegularExpression nameField(R"(^\s+name \(String\) = (.*)$)");
    const QRegularExpression lines(R"(^\s+(MULTI)?LINESTRING \((.*)\)$)");
    for (const QString& line : out.split('\n')) {
        if (line.startsWith("OGRFeature("))
            tracks.emplace_back();
        if (tracks.empty())
            continue;
        if (const auto m = nameField.match(line); m.hasMatch())
            tracks.back().name = m.captured(1);
        if (const auto m = lines.match(line); m.hasMatch()) {
            QString body = m.captured(2);
            if (!m.captured(1).isEmpty())
                body = body.mid(1, body.size() - 2); // "(…),(…)" less the outer pair
            for (const QString& part : body.split("),("))
                tracks.back().lines.push_back(part.split(','));
        }
    }
    return tracks;
}

// The line set `shp` (layer `layer`, CP932 table with ID and track first),
// its segments put back together by their track number, equals GDAL's
// tracks layer of `gpx`, names included.
inline void ExpectLinesAreGdalsTracks(const QString& gpx, const QString& shp, const QString& dbf, const QString& layer)
{
    const auto theirs = OgrTracks({"-q", gpx, "tracks"});
    ASSERT_FALSE(theirs.empty());
    const auto ours = OgrTracks({"-q", "--config", "SHAPE_ENCODING", "CP932", shp, layer});
    const QStringList rows = RunTool("dbfdump", {dbf}).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), static_cast<int>(ours.size()) + 1);
    ASSERT_EQ(rows[0].simplified().section(' ', 0, 1), "ID track");
    std::vector<OgrTrack> joined(theirs.size());
    for (std::size_t r = 0; r < ours.size(); ++r) {
        EXPECT_EQ(rows[static_cast<int>(r) + 1].simplified().section(' ', 0, 0).toInt(), static_cast<int>(r));
        const std::size_t track = rows[static_cast<int>(r) + 1].simplified().section(' ', 1, 1).toUInt();
        ASSERT_LT(track, theirs.size());
        joined[track].name = ours[r].name;
        for (const QStringList& line : ours[r].lines)
            joined[track].lines.push_back(line);
    }
    for (std::size_t t = 0; t < theirs.size(); ++t) {
        EXPECT_EQ(joined[t].name.toStdString(), theirs[t].name.toStdString()) << t;
        EXPECT_EQ(joined[t].lines, theirs[t].lines) << t;
    }
}

} // namespace pointforge::testing
