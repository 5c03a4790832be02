#include "tools/routecast/routecast_gpx.h"

#include "tools/common/table_text.h"

#include "platform/formats/dbf_code_page.h"
#include "platform/system/text_codec.h"
#include "tools/gpx/gpx_track_shapes.h"
// after the XML kit: the Shape header defines TRUE and FALSE as macros
#include "platform/formats/shape_open.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "tools/common/shape_files.h"
#include "tools/common/source_records.h"
#include "tools/common/tool_outputs.h"

#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace routecast {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string Lower(std::string text)
{
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return text;
}

using gpxtrack::FirstChildNamed;
using gpxtrack::NameIs;
using gpxtrack::Number;

std::string Ending(const std::string& path)
{
    return path.size() < 3 ? std::string() : Lower(path.substr(path.size() - 3));
}

std::string SetBase(const std::string& shapePath)
{
    return shapePath.size() >= 4 ? shapePath.substr(0, shapePath.size() - 4) : shapePath;
}

// Whether the file is one of the Shape set's own files.
bool InSet(const std::string& file, const std::string& shapePath)
{
    return !toolcommon::OutputThatIsSource({file}, toolcommon::ShapeSetFiles(shapePath)).empty();
}

std::string EscapeXml(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A table text, in the table's encoding, as UTF-8 character data.
std::string TableText(DBFHandle table, int record, int field)
{
    if (field < 0 || record >= DBFGetRecordCount(table) || DBFIsAttributeNULL(table, record, field))
        return {};
    std::string text = DBFReadStringAttribute(table, record, field);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return EscapeXml(platform::DbfDisplayText(platform::DbfTextEncoding(table), text));
}

struct Fields {
    int ele = -1;
    int time = -1;
    int name = -1;
};

void WriteTrackPointShapes(SHPHandle shp, DBFHandle table, const std::vector<CXmlNode>& points, int first,
                           int eleField, int timeField)
{
    int record = first;
    for (const CXmlNode& point : points) {
        double x = Number(point.Attribute("lon"));
        double y = Number(point.Attribute("lat"));
        if (eleField >= 0)
            DBFWriteDoubleAttribute(table, record, eleField, Number(FirstChildNamed(point, "ele").Text()));
        if (timeField >= 0) {
            const std::string time = platform::Utf8ToCp932Lenient(FirstChildNamed(point, "time").Text());
            DBFWriteStringAttribute(table, record, timeField, time.substr(0, 25).c_str());
        }
        SHPObject* shape = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, shape);
        SHPDestroyObject(shape);
        ++record;
    }
}

std::string Coordinates(const char* pattern, double y, double x)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, y, x);
    return buffer;
}

std::string EleLine(const char* indent, DBFHandle table, int record, const Fields& fields)
{
    if (fields.ele < 0 || record >= DBFGetRecordCount(table) || DBFIsAttributeNULL(table, record, fields.ele))
        return {};
    const double value = DBFReadDoubleAttribute(table, record, fields.ele);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s<ele>%2.2f</ele>", indent, value);
    return buffer + std::string(kCrLf);
}

// Elements without a value are left out: GPX has no empty time.
std::string TextLine(const char* indent, const char* tag, const std::string& text)
{
    if (text.empty())
        return {};
    return std::string(indent) + "<" + tag + ">" + text + "</" + tag + ">" + kCrLf;
}

void WriteGpxTrackSegment(std::string& out, SHPObject* shape, DBFHandle table, int& vertex, const Fields& fields)
{
    for (int part = 0; part < std::max(1, shape->nParts); ++part) {
        const int begin = shape->nParts > 0 ? shape->panPartStart[part] : 0;
        const int end = part + 1 < shape->nParts ? shape->panPartStart[part + 1] : shape->nVertices;
        out += std::string("    <trkseg>") + kCrLf;
        for (int k = begin; k < end; ++k, ++vertex) {
            out += Coordinates("      <trkpt lat=\"%9.6f\" lon=\"%10.6f\">", shape->padfY[k], shape->padfX[k]) + kCrLf;
            out += EleLine("        ", table, vertex, fields);
            out += TextLine("        ", "time", TableText(table, vertex, fields.time));
            out += TextLine("        ", "name", TableText(table, vertex, fields.name));
            out += std::string("      </trkpt>") + kCrLf;
        }
        out += std::string("    </trkseg>") + kCrLf;
    }
}

void WriteGpxWaypoints(std::string& out, SHPObject* shape, DBFHandle table, int record, const Fields& fields)
{
    for (int k = 0; k < shape->nVertices; ++k) {
        out += Coordinates("  <wpt lat=\"%9.6f\" lon=\"%10.6f\">", shape->padfY[k], shape->padfX[k]) + kCrLf;
        out += EleLine("    ", table, record, fields);
        out += TextLine("    ", "time", TableText(table, record, fields.time));
        out += TextLine("    ", "name", TableText(table, record, fields.name));
        out += std::string("  </wpt>") + kCrLf;
    }
}

bool WriteAtomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace

std::string PointShapePath(const std::string& destination)
{
    return SetBase(destination) + "Pt.shp";
}

Outcome ConvertGpxToShape(const std::string& source, const std::string& destination)
{
    const std::string pointPath = PointShapePath(destination);
    if (InSet(source, destination) || InSet(source, pointPath))
        return {RunResult::SameFile, {}, {}, {}};
    CXml document;
    if (!document.Open(source) || document.GetRoot().IsNull())
        return {RunResult::SourceNotXml, {}, {}, {}};

    const gpxtrack::Tracks tracks = gpxtrack::ReadAllTracks(document.GetRoot());
    const platform::DbfEncoding nameEncoding = gpxtrack::TrackNameEncoding(tracks);

    platform::ShapeWriteCheck check;
    const char* cp932 = toolcommon::kCp932LanguageDriver;
    platform::ShpKeeper lines(SHPCreateLL(destination.c_str(), SHPT_ARC, check.Hooks()));
    platform::DbfKeeper lineTable(lines ? DBFCreateLL((SetBase(destination) + ".dbf").c_str(),
                                                      toolcommon::LanguageDriverOf(nameEncoding), check.Hooks())
                                        : nullptr);
    platform::ShpKeeper points(lineTable ? SHPCreateLL(pointPath.c_str(), SHPT_POINT, check.Hooks()) : nullptr);
    platform::DbfKeeper pointTable(
        points ? DBFCreateLL((SetBase(pointPath) + ".dbf").c_str(), cp932, check.Hooks()) : nullptr);
    if (!pointTable) {
        const std::string failed = lineTable ? pointPath : destination;
        return {RunResult::CannotCreate, failed, toolcommon::WriteFailureCause(failed).toStdString(), {}};
    }
    const gpxtrack::LineFields lineFields = gpxtrack::AddLineFields(lineTable.get(), nameEncoding);

    // Every track, as other GPX readers list them: a line per segment with
    // its track's number and name, a point per track point.
    if (!tracks.missingTag.empty()) {
        // Empty sets made for it would pass for a conversion.
        lines.reset();
        lineTable.reset();
        points.reset();
        pointTable.reset();
        toolcommon::DeleteShapeFileSet(destination);
        toolcommon::DeleteShapeFileSet(pointPath);
        return {RunResult::MissingTag, tracks.missingTag, {}, {}};
    }

    // The point fields follow the first track point's children.
    int eleField = -1;
    int timeField = -1;
    if (const CXmlNode* firstPoint = gpxtrack::FirstTrackPoint(tracks)) {
        for (const CXmlNode& child : firstPoint->Children()) {
            if (NameIs(child, "ele") && eleField < 0)
                eleField = DBFAddField(pointTable.get(), "ele", FTDouble, 11, 3);
            else if (NameIs(child, "time") && timeField < 0)
                timeField = DBFAddField(pointTable.get(), "time", FTString, 25, 0);
        }
    }

    gpxtrack::WriteTrackLines(lines.get(), lineTable.get(), tracks, lineFields);
    int counter = 0;
    for (const gpxtrack::Track& track : tracks.tracks) {
        for (const std::vector<CXmlNode>& segmentPoints : track.segments) {
            WriteTrackPointShapes(points.get(), pointTable.get(), segmentPoints, counter, eleField, timeField);
            counter += static_cast<int>(segmentPoints.size());
        }
    }
    lines.reset();
    lineTable.reset();
    points.reset();
    pointTable.reset();
    // GPX positions are WGS 84 longitudes and latitudes.
    const std::string wgs84 = toolcommon::EsriWktOf(4326, {});
    for (const std::string& written : {destination, pointPath}) {
        const char* codePage = written == destination ? toolcommon::CodePageOf(nameEncoding) : toolcommon::kCp932CodePage;
        if (check.Failed() || !toolcommon::WriteCodePageFile(written, codePage) ||
            !toolcommon::WriteProjectionFile(written, wgs84)) {
            // A cut set would read as a shorter track; asked before the
            // removal frees the space that shows a full disk.
            const std::string cause = toolcommon::WriteFailureCause(written).toStdString();
            toolcommon::DeleteShapeFileSet(destination);
            toolcommon::DeleteShapeFileSet(pointPath);
            return {RunResult::CannotCreate, written, cause, {}};
        }
    }
    return {};
}

Outcome ConvertShapeToGpx(const std::string& source, const std::string& destination)
{
    if (InSet(destination, source))
        return {RunResult::SameFile, {}, {}, {}};
    platform::ShpKeeper shp(platform::OpenShape(source, "rb"));
    platform::DbfKeeper table(shp ? DBFOpen(source.c_str(), "rb") : nullptr);
    if (!shp || !table)
        return {RunResult::SourceUnreadable, {}, {}, {}};
    int type = 0;
    int records = 0;
    SHPGetInfo(shp.get(), &records, &type, nullptr, nullptr);
    if (type != SHPT_ARC && type != SHPT_POINT)
        return {RunResult::UnsupportedShape, {}, {}, {}};

    Fields fields;
    for (int i = 0; i < DBFGetFieldCount(table.get()); ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(table.get(), i, name, nullptr, nullptr);
        const std::string lower = Lower(name);
        if (lower == "ele")
            fields.ele = i;
        else if (lower == "time")
            fields.time = i;
        else if (lower == "name")
            fields.name = i;
    }

    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>") + kCrLf;
    out += std::string("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Ostrel Vane\" version=\"1.1\">") + kCrLf;
    // A line's table rows follow its vertices, not its shape number, so
    // only its geometry is checked record by record.
    toolcommon::SourceRecords sourceRecords(source, shp.get(), type == SHPT_ARC ? nullptr : table.get());
    if (type == SHPT_ARC) {
        out += std::string("  <trk>") + kCrLf;
        int vertex = 0;
        for (int r = 0; r < records; ++r) {
            const platform::ShpObjectKeeper shape = sourceRecords.Read(r);
            if (shape && shape->nVertices > 0)
                WriteGpxTrackSegment(out, shape.get(), table.get(), vertex, fields);
        }
        out += std::string("  </trk>") + kCrLf;
    } else {
        for (int r = 0; r < records; ++r) {
            if (const platform::ShpObjectKeeper shape = sourceRecords.Read(r))
                WriteGpxWaypoints(out, shape.get(), table.get(), r, fields);
        }
    }
    out += std::string("</gpx>") + kCrLf;
    if (!WriteAtomically(destination, out))
        return {RunResult::CannotCreate, destination, toolcommon::WriteFailureCause(destination).toStdString(), {}};
    if (sourceRecords.Skipped() > 0)
        return {RunResult::SkippedRecords, sourceRecords.Problem(), {}, {}};
    return {};
}

Outcome RunConversion(const std::string& source, const std::string& destination)
{
    const std::string ending = Ending(source);
    Outcome outcome = {RunResult::UnknownSource, {}, {}, {}};
    if (ending == "gpx" || ending == "xml")
        outcome = ConvertGpxToShape(source, destination);
    else if (ending == "shp")
        outcome = ConvertShapeToGpx(source, destination);
    switch (outcome.result) {
    case RunResult::SourceNotXml:
    case RunResult::MissingTag:
    case RunResult::SourceUnreadable:
    case RunResult::UnsupportedShape:
        outcome.source = source;
        break;
    default:
        break;
    }
    return outcome;
}

std::string OutcomeMessage(const Outcome& outcome)
{
    if (!outcome.source.empty()) {
        Outcome bare = outcome;
        bare.source.clear();
        return OutcomeMessage(bare) + "\n" + outcome.source;
    }
    switch (outcome.result) {
    case RunResult::Done:
        return "変換は完了しました";
    case RunResult::SourceNotXml:
        return "変換元のファイルがXMLとして読めません。変換できませんでした";
    case RunResult::MissingTag:
        return outcome.tag + " タグがありません";
    case RunResult::CannotCreate:
        return "変換先のファイルが作成できません。変換できませんでした" + (outcome.tag.empty() ? "" : "\n" + outcome.tag)
            + (outcome.cause.empty() ? "" : "\n" + outcome.cause);
    case RunResult::SourceUnreadable:
        return "変換元のShapeファイルが開けません。変換できませんでした";
    case RunResult::UnsupportedShape:
        return "点または線のShapeファイルだけが変換できます。変換できませんでした";
    case RunResult::SameFile:
        return "変換先が変換元と同じファイルです。別の名前を指定してください";
    case RunResult::UnknownSource:
        return "変換元はgpx、xmlまたはshpのファイルを指定してください。変換できませんでした";
    case RunResult::SkippedRecords:
        return "変換を終えましたが、読めないレコードは変換していません。" + outcome.tag;
    }
    return {};
}

} // namespace routecast
