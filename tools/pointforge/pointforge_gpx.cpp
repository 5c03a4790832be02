#include "tools/pointforge/pointforge_gpx.h"

#include "tools/gpx/gpx_track_shapes.h"
// after the XML kit: the Shape header defines TRUE and FALSE as macros
#include "platform/nmea/gps_time.h"
#include "platform/system/handles.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/pointforge/pointforge_shape_output.h"

#include <shapefil.h>

#include <algorithm>
#include <cstdio>

namespace pointforge {

namespace {

using gpxtrack::FirstChildNamed;
using gpxtrack::NameIs;
using gpxtrack::Number;

struct PointFields {
    int lon = -1, lat = -1, ele = -1, utc = -1, date = -1, time = -1;
};

std::string Format(const char* pattern, int a, int b, int c)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// Fields for what any track point holds, in the order they first appear, so
// that a point's elevation or time is kept whichever point first has one.
PointFields AddPointFields(DBFHandle dbf, const gpxtrack::Tracks& tracks)
{
    PointFields fields;
    fields.lon = DBFAddField(dbf, "lon", FTDouble, 11, 3);
    fields.lat = DBFAddField(dbf, "lat", FTDouble, 11, 3);
    // Which of elevation and time some point has, and which comes first.
    bool ele = false, time = false, eleFirst = false;
    // Wide enough for the longest time text, so that none is cut.
    std::size_t longest = 25;
    for (const gpxtrack::Track& track : tracks.tracks)
        for (const std::vector<CXmlNode>& segment : track.segments)
            for (const CXmlNode& point : segment)
                for (const CXmlNode& child : point.Children()) {
                    if (NameIs(child, "ele")) {
                        eleFirst |= !ele && !time;
                        ele = true;
                    } else if (NameIs(child, "time")) {
                        time = true;
                        longest = std::max(longest, child.Text().size());
                    }
                }
    const auto addEle = [&] { fields.ele = DBFAddField(dbf, "ele", FTDouble, 11, 3); };
    if (ele && eleFirst)
        addEle();
    if (time) {
        fields.utc = DBFAddField(dbf, "UTCtime", FTString, static_cast<int>(std::min<std::size_t>(longest, 254)), 0);
        fields.date = DBFAddField(dbf, "Localdate", FTString, 15, 0);
        fields.time = DBFAddField(dbf, "Localtime", FTString, 15, 0);
    }
    if (ele && !eleFirst)
        addEle();
    return fields;
}

void WriteGpxPoints(SHPHandle shp, DBFHandle dbf, const std::vector<CXmlNode>& points, const PointFields& fields)
{
    int record = DBFGetRecordCount(dbf);
    for (const CXmlNode& point : points) {
        double x = Number(point.Attribute("lon"));
        double y = Number(point.Attribute("lat"));
        DBFWriteDoubleAttribute(dbf, record, fields.lon, x);
        DBFWriteDoubleAttribute(dbf, record, fields.lat, y);
        // A point without elevation or time has empty fields: 0 m would be
        // a height it never had.
        if (fields.ele >= 0) {
            if (const CXmlNode ele = FirstChildNamed(point, "ele"); !ele.IsNull())
                DBFWriteDoubleAttribute(dbf, record, fields.ele, Number(ele.Text()));
            else
                DBFWriteNULLAttribute(dbf, record, fields.ele);
        }
        if (const CXmlNode timeNode = FirstChildNamed(point, "time"); fields.utc >= 0 && !timeNode.IsNull()) {
            const std::string text = timeNode.Text();
            std::string date, time;
            GpxTimeToLocalFields(text, date, time);
            DBFWriteStringAttribute(dbf, record, fields.utc, TableText(text).c_str());
            DBFWriteStringAttribute(dbf, record, fields.date, date.c_str());
            DBFWriteStringAttribute(dbf, record, fields.time, time.c_str());
        }
        SHPObject* shape = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, shape);
        SHPDestroyObject(shape);
        ++record;
    }
}

} // namespace

bool GpxTimeToLocalFields(std::string_view text, std::string& date, std::string& time)
{
    date.clear();
    time.clear();
    platform::CivilTime utc, local;
    if (!platform::ParseIsoTime(text, utc) || !platform::UtcToLocal(utc, local))
        return false;
    date = Format("%04d-%02d-%02d", local.year, local.month, local.day);
    time = Format("%02d-%02d-%02d", local.hour, local.minute, local.second);
    return true;
}

bool ConvertGpxToShape(const GpxToShapeRequest& request, toolcommon::JobReporter& reporter)
{
    if (request.inputPath.empty() || request.outputPath.empty()) {
        Inform(reporter, kNoPathsText);
        return false;
    }
    if (RefuseSourceAsOutput(reporter, request.outputPath, {request.inputPath}))
        return false;
    if (!ConfirmReplace(reporter, request.outputPath))
        return false;
    if (request.kind != ShapeKind::Point && request.kind != ShapeKind::Polyline) {
        Inform(reporter, "出力ファイルタイプは違います");
        return false;
    }
    CXml document;
    if (!document.Open(request.inputPath) || document.GetRoot().IsNull()) {
        Inform(reporter, "入力ファイルは開くことができません");
        return false;
    }
    // Every track, as Routecast reads them. A refused file leaves no empty
    // set behind and the set it would have replaced in place.
    const gpxtrack::Tracks tracks = gpxtrack::ReadAllTracks(document.GetRoot());
    if (!tracks.missingTag.empty()) {
        Inform(reporter, (tracks.missingTag + " タグがありません").c_str());
        return false;
    }
    toolcommon::DeleteShapeFileSet(request.outputPath);
    const bool asPoints = request.kind == ShapeKind::Point;
    // A track name CP932 cannot hold makes the lines' table UTF-8.
    const platform::DbfEncoding encoding =
        asPoints ? platform::DbfEncoding::Cp932 : gpxtrack::TrackNameEncoding(tracks);
    ShapePairOutput output;
    if (!output.Create(reporter, request.outputPath, asPoints ? SHPT_POINT : SHPT_ARC, encoding))
        return false;
    if (asPoints) {
        const PointFields fields = AddPointFields(output.Dbf(), tracks);
        for (const gpxtrack::Track& track : tracks.tracks) {
            for (const std::vector<CXmlNode>& segment : track.segments) {
                if (reporter.CancelRequested())
                    return false;
                WriteGpxPoints(output.Shp(), output.Dbf(), segment, fields);
            }
        }
    } else {
        gpxtrack::WriteTrackLines(output.Shp(), output.Dbf(), tracks, gpxtrack::AddLineFields(output.Dbf(), encoding));
    }
    // GPX positions are WGS 84 longitudes and latitudes.
    if (!output.Finish(reporter, toolcommon::EsriWktOf(4326, {})))
        return false;
    Inform(reporter, kCompletedText);
    return true;
}

} // namespace pointforge
