/*
 * Converts GPX tracks to a line and a point Shape set, and Shape sets back to GPX text. Towards
 * Shape, ReadTracks walks the file twice and reports to a TrackListener: Scanner gathers names and
 * point children into a GpxScan, the tables are laid out from it, and TrackWriter then writes
 * shapes and rows. Both passes must see the same content, since the second looks names up by track
 * number. Towards GPX, the text is built whole in memory and put in place by a rename. Failures
 * travel as Outcome values, which OutcomeMessage words.
 */
#include "tools/routecast/routecast_gpx.h"

#include "tools/common/table_text.h"
#include "tools/gmlharvest/gml_xml_reader.h"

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

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace routecast {

namespace {

using gpxtrack::LocalNameIs;

constexpr const char* kCrLf = "\r\n";

// Changes ASCII capitals alone, whatever the locale, so the bytes of multibyte characters in paths
// and field names stay as they are.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return text;
}


// The dot is not looked at: "A.GPX" gives "gpx". A path under three characters gives an empty
// ending, which matches no direction in RunConversion.
std::string Ending(const std::string& path)
{
    return path.size() < 3 ? std::string() : Lower(path.substr(path.size() - 3));
}

// Cuts four characters without checking what they are: "a/b.shp" gives "a/b". A shorter path comes
// back whole.
std::string SetBase(const std::string& shapePath)
{
    return shapePath.size() >= 4 ? shapePath.substr(0, shapePath.size() - 4) : shapePath;
}

// Whether the file is one of the Shape set's own files.
bool InSet(const std::string& file, const std::string& shapePath)
{
    return !toolcommon::OutputThatIsSource({file}, toolcommon::ShapeSetFiles(shapePath)).empty();
}

// Quotes are left alone because the result goes between tags, not into attribute values. Going
// byte by byte is fine in UTF-8, where these three characters never occur inside a longer one.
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
    // A field of -1 means the table has no such column. That, a row past the end and a NULL all
    // give an empty text, for which TextLine writes no element.
    if (field < 0 || record >= DBFGetRecordCount(table) || DBFIsAttributeNULL(table, record, field))
        return {};
    std::string text = DBFReadStringAttribute(table, record, field);
    // DBF text columns are padded with blanks to their width, so trailing ones are not part of the
    // value.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return EscapeXml(platform::DbfDisplayText(platform::DbfTextEncoding(table), text));
}

// Column numbers in the source table of ConvertShapeToGpx; -1 where it has no such column.
struct Fields {
    int ele = -1;
    int time = -1;
    int name = -1;
};

// The point fields, in the order the file first shows them.
enum class PointChild { Ele, Time };

struct PointFields {
    int ele = -1;
    int time = -1;
    // Only where no point has ele or time: a table needs a field to hold
    // the row of each point that readers pair with its shape.
    int id = -1;
};

// What the tables need to know before they are made.
struct GpxScan {
    // TrackStart adds an empty entry and TrackName fills it, so the index is the track number even
    // where a track has no name.
    std::vector<std::string> trackNames; // one per trk, UTF-8
    bool anySegment = false;
    // Holds each child at most once; its order becomes the column order of the point table.
    std::vector<PointChild> pointChildren;
};

// What a pass over the tracks hears, in document order.
class TrackListener {
public:
    virtual ~TrackListener() = default;
    virtual void TrackStart(int /*track*/) {}
    // Can come after the track's segments, when the name element follows them in the file. A
    // listener that needs the name while writing segments must have it from an earlier pass, as
    // TrackWriter does.
    virtual void TrackName(int /*track*/, const std::string& /*utf8*/) {}
    virtual void SegmentStart() {}
    // `ele` and `time` are null where the point has no such child.
    virtual void Point(double /*lon*/, double /*lat*/, const std::string* /*ele*/, const std::string* /*time*/) {}
    virtual void SegmentEnd() {}
};

// The text of an element: all text inside it, runs of blanks alone between
// tags left out, as the document reader keeps them.
class ElementText {
public:
    // The depth must be above 0, because 0 marks that no element is being captured.
    void Begin(int depth)
    {
        depth_ = depth;
        text_.clear();
        run_.clear();
    }
    bool Active() const { return depth_ > 0; }
    void Add(std::string_view piece) { run_.append(piece); }
    // At every tag inside the element and at its end.
    void Flush()
    {
        // A run is the text between two tags and may arrive in several pieces, so it is judged
        // only once it is complete. With "a", a nested element holding one blank, then "b", the
        // runs are "a", " " and "b", and the text becomes "ab".
        if (run_.find_first_not_of(" \t\r\n") != std::string::npos)
            text_ += run_;
        run_.clear();
    }
    // Whether the end tag at `depth` closes the element.
    bool Ends(int depth)
    {
        // Nested elements end at a greater depth and leave the capture running. After the closing
        // tag the text stays readable until the next Begin.
        if (depth != depth_)
            return false;
        Flush();
        depth_ = 0;
        return true;
    }
    // Given as a changeable reference so that ReadTracks can swap the string out instead of
    // copying it; Begin clears whatever is swapped in.
    std::string& Text() { return text_; }

private:
    int depth_ = 0;
    std::string text_;
    std::string run_;
};

// One pass over the trk elements of the document element, their names,
// segments and track points (with their first ele and time), through the
// streaming reader: memory grows with the longest element, not the file.
// False when the file is not well-formed XML.
bool ReadTracks(const std::string& path, TrackListener& listener)
{
    gmlharvest::GmlXmlReader reader;
    if (!reader.Open(path))
        return false;
    // Where the walk stands. Each level is entered at one fixed depth and left at the end tag of
    // the same depth: trk at 2, trkseg at 3, trkpt at 4. Elements of these names at other depths,
    // say inside an extension, are passed over.
    enum Level { Outside, Track, Segment, TrackPoint };
    Level level = Outside;
    int track = -1;
    bool named = false;
    ElementText text;
    enum class Capture { None, Name, Ele, Time } capture = Capture::None;
    double lon = 0;
    double lat = 0;
    std::string ele, time;
    bool hasEle = false, hasTime = false;
    for (;;) {
        const gmlharvest::GmlXmlReader::Token token = reader.Next();
        using Token = gmlharvest::GmlXmlReader::Token;
        if (token == Token::Error)
            return false;
        // A file that ends without any element is no document, so reaching the end is not enough
        // for success.
        if (token == Token::Done)
            return reader.SawRoot();
        const int depth = reader.Depth();
        if (token == Token::Text) {
            if (text.Active())
                text.Add(reader.Text());
            continue;
        }
        // Every tag, start or end, closes the current run of text, so this must come before the
        // tag itself is looked at.
        if (text.Active())
            text.Flush();
        if (token == Token::Start) {
            const std::string_view name = reader.Name();
            // While a text is captured, start tags inside it must not change the level or begin
            // another capture.
            if (text.Active())
                continue;
            // The document element is at depth 1 and its name is not checked. Track numbers begin
            // at 0, since the counter starts at -1 and is raised before the call.
            if (level == Outside && depth == 2 && LocalNameIs(name, "trk")) {
                level = Track;
                named = false;
                listener.TrackStart(++track);
            } else if (level == Track && depth == 3 && LocalNameIs(name, "trkseg")) {
                level = Segment;
                listener.SegmentStart();
            } else if (level == Track && depth == 3 && !named && LocalNameIs(name, "name")) {
                capture = Capture::Name;
                text.Begin(depth);
            } else if (level == Segment && depth == 4 && LocalNameIs(name, "trkpt")) {
                level = TrackPoint;
                std::string value;
                // A missing attribute gives 0.0; the point is still reported, so the count of
                // points stays that of the trkpt elements.
                lon = reader.Attribute("", "lon", &value) ? gpxtrack::Number(value) : 0.0;
                lat = reader.Attribute("", "lat", &value) ? gpxtrack::Number(value) : 0.0;
                // The strings keep the previous point's values; these flags are what stops them
                // from being reported for this point.
                hasEle = hasTime = false;
            } else if (level == TrackPoint && depth == 5 && !hasEle && LocalNameIs(name, "ele")) {
                capture = Capture::Ele;
                text.Begin(depth);
            } else if (level == TrackPoint && depth == 5 && !hasTime && LocalNameIs(name, "time")) {
                capture = Capture::Time;
                text.Begin(depth);
            }
            continue;
        }
        // An end tag.
        if (text.Active()) {
            // The end of a nested element. It must not reach the level checks below, which are for
            // tags outside a capture.
            if (!text.Ends(depth))
                continue;
            if (capture == Capture::Name) {
                // Set even when the name is empty, so a second name element in the same track
                // never replaces the first.
                named = true;
                listener.TrackName(track, text.Text());
            } else if (capture == Capture::Ele) {
                // An ele without text still counts as present, so the listener gets a pointer to
                // an empty string and not null.
                hasEle = true;
                ele.swap(text.Text());
            } else if (capture == Capture::Time) {
                hasTime = true;
                time.swap(text.Text());
            }
            capture = Capture::None;
        } else if (level == TrackPoint && depth == 4) {
            // The point is reported at its end tag because ele and time are its children and are
            // known only now.
            level = Segment;
            listener.Point(lon, lat, hasEle ? &ele : nullptr, hasTime ? &time : nullptr);
        } else if (level == Segment && depth == 3) {
            // Reported for a segment without points too; the listener decides what to do with an
            // empty one.
            level = Track;
            listener.SegmentEnd();
        } else if (level == Track && depth == 2) {
            level = Outside;
        }
    }
}

class Scanner : public TrackListener {
public:
    explicit Scanner(GpxScan& scan) : scan_(scan) {}
    void TrackStart(int) override { scan_.trackNames.emplace_back(); }
    // The entry exists already, because ReadTracks reports a track's start before its name.
    void TrackName(int track, const std::string& utf8) override { scan_.trackNames[static_cast<std::size_t>(track)] = utf8; }
    void SegmentStart() override { scan_.anySegment = true; }
    void Point(double, double, const std::string* ele, const std::string* time) override
    {
        // Each child once, where any point first has it.
        if (ele && !ele_) {
            ele_ = true;
            scan_.pointChildren.push_back(PointChild::Ele);
        }
        if (time && !time_) {
            time_ = true;
            scan_.pointChildren.push_back(PointChild::Time);
        }
    }

private:
    GpxScan& scan_;
    bool ele_ = false;
    bool time_ = false;
};

bool ScanGpx(const std::string& path, GpxScan& scan)
{
    Scanner scanner(scan);
    return ReadTracks(path, scanner);
}

// Writes the lines and points as the second pass hears them.
class TrackWriter : public TrackListener {
public:
    // Keeps the handles and the three references without owning them. They must outlive the
    // writer, and the field numbers must be set before the first point arrives.
    TrackWriter(SHPHandle lines, DBFHandle lineTable, SHPHandle points, DBFHandle pointTable,
                const gpxtrack::LineFields& lineFields, const PointFields& pointFields,
                const std::vector<std::string>& trackNames)
        : lines_(lines), lineTable_(lineTable), points_(points), pointTable_(pointTable), lineFields_(lineFields),
          pointFields_(pointFields), trackNames_(trackNames)
    {
    }

    void TrackStart(int track) override
    {
        track_ = track;
        const std::size_t index = static_cast<std::size_t>(track);
        // Worked out once per track and used for each of its segments. The bounds check covers a
        // second pass that meets more tracks than the first one counted; such a track gets an
        // empty name.
        tableName_ = gpxtrack::TrackTableName(lineFields_, index < trackNames_.size() ? trackNames_[index] : "");
    }
    void SegmentStart() override
    {
        // The vectors gather one segment at a time, since a polyline can be written only when all
        // its vertices are known.
        x_.clear();
        y_.clear();
    }
    void Point(double lon, double lat, const std::string* ele, const std::string* time) override
    {
        x_.push_back(lon);
        y_.push_back(lat);
        SHPObject* shape = SHPCreateSimpleObject(SHPT_POINT, 1, &lon, &lat, nullptr);
        // -1 appends and returns the new shape's number, which is then used as the table row so
        // that shape and row stay paired. If the write fails, the count of points heard so far
        // stands in, and later rows do not slide onto earlier ones.
        const int written = SHPWriteObject(points_, -1, shape);
        SHPDestroyObject(shape);
        const int record = written >= 0 ? written : point_;
        ++point_;
        // A point without the child gets an empty value, never a missing row.
        if (pointFields_.ele >= 0) {
            if (ele)
                DBFWriteDoubleAttribute(pointTable_, record, pointFields_.ele, gpxtrack::Number(*ele));
            else
                DBFWriteNULLAttribute(pointTable_, record, pointFields_.ele);
        }
        if (pointFields_.time >= 0) {
            // The point table is created with the CP932 language driver, so the text is converted
            // first and then cut to the column's 25 bytes. A UTC time to the second takes 20.
            const std::string text = time ? platform::Utf8ToCp932Lenient(*time) : std::string();
            DBFWriteStringAttribute(pointTable_, record, pointFields_.time, text.substr(0, 25).c_str());
        }
        if (pointFields_.id >= 0)
            DBFWriteIntegerAttribute(pointTable_, record, pointFields_.id, record);
    }
    void SegmentEnd() override
    {
        // The segment number runs on through the whole file and is not reset at a new track: two
        // tracks of two segments give 0, 1, 2, 3. The track number tells them apart.
        gpxtrack::WriteTrackLine(lines_, lineTable_, x_, y_, segment_++, lineFields_, track_, tableName_);
    }

private:
    SHPHandle lines_;
    DBFHandle lineTable_;
    SHPHandle points_;
    DBFHandle pointTable_;
    const gpxtrack::LineFields& lineFields_;
    const PointFields& pointFields_;
    const std::vector<std::string>& trackNames_;
    std::vector<double> x_, y_;
    std::string tableName_;
    int track_ = 0;
    int segment_ = 0;
    int point_ = 0;
};

bool StreamGpx(const std::string& path, TrackWriter& writer)
{
    return ReadTracks(path, writer);
}

// Takes y before x because GPX names lat before lon, the reverse of the order used for the shapes.
// The widths in the callers' patterns pad with blanks: latitude 5.5 under %9.6f becomes "
// 5.500000", and longitude 139.7 under %10.6f becomes "139.700000".
std::string Coordinates(const char* pattern, double y, double x)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, y, x);
    return buffer;
}

// Read as a number and written with two decimals, so 12.346 becomes 12.35. No column, no row or a
// NULL gives an empty string, and the point goes without an ele.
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

// The table holds a row per vertex, not per shape, so `vertex` is carried from call to call: after
// a line of 3 vertices, the next one starts at row 3. Each part becomes its own trkseg, which
// keeps gaps between parts from being joined.
void WriteGpxTrackSegment(std::string& out, SHPObject* shape, DBFHandle table, int& vertex, const Fields& fields)
{
    // A shape that lists no parts is handled as one part over all its vertices.
    for (int part = 0; part < std::max(1, shape->nParts); ++part) {
        const int begin = shape->nParts > 0 ? shape->panPartStart[part] : 0;
        // A part ends where the next begins, and the last one at the vertex count: 10 vertices
        // with parts starting at 0 and 6 give 0 to 5 and 6 to 9.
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

// Unlike the track segments, every vertex here takes the shape's own row. A shape without vertices
// writes nothing.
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

// Writes beside the destination and then renames, so the rename stays within one folder and an
// existing file is replaced only by a complete one. On failure the old file is untouched and the
// temporary is removed.
bool WriteAtomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed before the test because buffered bytes may reach the disk only now, and a full
        // disk then shows as a failed stream.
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
    // Without a name before its ending the sets would be ".shp" and "Pt.shp"
    // of whatever folder the path ends in.
    const std::size_t slash = destination.find_last_of('/');
    // "out/.shp" has 4 characters after the slash and is refused; "out/a.shp" has 5 and goes on.
    if (destination.size() - (slash == std::string::npos ? 0 : slash + 1) <= 4)
        return {RunResult::CannotCreate, destination, "変換先のファイル名がありません。", {}};
    const std::string pointPath = PointShapePath(destination);
    // Both sets are checked before anything is created, because creating a set empties files
    // already there, and one of them could be the source.
    if (InSet(source, destination) || InSet(source, pointPath))
        return {RunResult::SameFile, {}, {}, {}};

    // The first pass learns what the tables need before they are made: the
    // track names' encoding and the point fields of the whole file.
    std::string readable;
    // Deletes its folder when it goes out of scope, so it is held here until the second pass has
    // read the copy.
    std::unique_ptr<QTemporaryDir> normalized;
    GpxScan scan;
    if (!ScanGpx(source, scan)) {
        // What only the document reader reads (UTF-16, a declared Shift_JIS)
        // is streamed from its UTF-8 copy.
        CXml document;
        if (!document.Open(source) || document.GetRoot().IsNull())
            return {RunResult::SourceNotXml, {}, {}, {}};
        normalized = std::make_unique<QTemporaryDir>();
        readable = normalized->isValid() ? normalized->filePath(QStringLiteral("source.gpx")).toStdString() : std::string();
        // The failed pass may already have added tracks before it met the error; without a fresh
        // scan they would be counted twice.
        scan = GpxScan();
        if (readable.empty() || !document.Save(readable) || !ScanGpx(readable, scan))
            return {RunResult::SourceNotXml, {}, {}, {}};
    } else {
        readable = source;
    }
    if (scan.trackNames.empty())
        return {RunResult::MissingTag, "trk", {}, {}};
    if (!scan.anySegment)
        return {RunResult::MissingTag, "trkseg", {}, {}};
    // Chosen from all names together and before the table is made, since one encoding serves the
    // whole table and its language driver is given at creation.
    const platform::DbfEncoding nameEncoding = gpxtrack::TrackNameEncoding(scan.trackNames);

    // Declared before the keepers so that it is destroyed after them: the handles use its hooks
    // until they are closed.
    platform::ShapeWriteCheck check;
    const char* cp932 = toolcommon::kCp932LanguageDriver;
    // Each creation is tried only when the one before it succeeded, so a null point table stands
    // for a failure of any of the four.
    platform::ShpKeeper lines(SHPCreateLL(destination.c_str(), SHPT_ARC, check.Hooks()));
    platform::DbfKeeper lineTable(lines ? DBFCreateLL((SetBase(destination) + ".dbf").c_str(),
                                                      toolcommon::LanguageDriverOf(nameEncoding), check.Hooks())
                                        : nullptr);
    platform::ShpKeeper points(lineTable ? SHPCreateLL(pointPath.c_str(), SHPT_POINT, check.Hooks()) : nullptr);
    platform::DbfKeeper pointTable(
        points ? DBFCreateLL((SetBase(pointPath) + ".dbf").c_str(), cp932, check.Hooks()) : nullptr);
    if (!pointTable) {
        // If the line table was made, the failure lies in the point set; otherwise in the line
        // set.
        const std::string failed = lineTable ? pointPath : destination;
        return {RunResult::CannotCreate, failed, toolcommon::WriteFailureCause(failed).toStdString(), {}};
    }
    const gpxtrack::LineFields lineFields = gpxtrack::AddLineFields(lineTable.get(), nameEncoding);
    PointFields pointFields;
    for (const PointChild child : scan.pointChildren) {
        // 11 characters with 3 decimals hold values up to 9999999.999, or down to -999999.999.
        if (child == PointChild::Ele)
            pointFields.ele = DBFAddField(pointTable.get(), "ele", FTDouble, 11, 3);
        else
            pointFields.time = DBFAddField(pointTable.get(), "time", FTString, 25, 0);
    }
    if (scan.pointChildren.empty())
        pointFields.id = DBFAddField(pointTable.get(), "ID", FTInteger, 10, 0);

    // Every track, as other GPX readers list them: a line per segment with
    // its track's number and name, a point per track point.
    TrackWriter writer{lines.get(), lineTable.get(), points.get(), pointTable.get(), lineFields, pointFields,
                       scan.trackNames};
    const bool read = StreamGpx(readable, writer);
    // Closing writes what is still buffered and the final headers, so it must come before the
    // write check is asked and before any file of the sets is deleted. The writer's handles are
    // dead from here on.
    lines.reset();
    lineTable.reset();
    points.reset();
    pointTable.reset();
    if (!read) {
        // The file changed under the run: what was written is no conversion.
        toolcommon::DeleteShapeFileSet(destination);
        toolcommon::DeleteShapeFileSet(pointPath);
        return {RunResult::SourceNotXml, {}, {}, {}};
    }
    // GPX positions are WGS 84 longitudes and latitudes.
    const std::string wgs84 = toolcommon::EsriWktOf(4326, {});
    // The two sets stand or fall together: trouble with either removes both. The write check
    // covers both, so a failure it recorded is reported under the first path, the line set's.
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
    // The output could replace any member of the set, such as its table, not just the .shp, so the
    // whole set is compared.
    if (InSet(destination, source))
        return {RunResult::SameFile, {}, {}, {}};
    platform::ShpKeeper shp(platform::OpenShape(source, "rb"));
    // DBFOpen puts the table's ending in place of the path's own, so the .shp path serves for
    // both.
    platform::DbfKeeper table(shp ? DBFOpen(source.c_str(), "rb") : nullptr);
    if (!shp || !table)
        return {RunResult::SourceUnreadable, {}, {}, {}};
    int type = 0;
    int records = 0;
    SHPGetInfo(shp.get(), &records, &type, nullptr, nullptr);
    // Only the plain types pass; multipoints and the variants with Z or M values have other type
    // numbers and are refused.
    if (type != SHPT_ARC && type != SHPT_POINT)
        return {RunResult::UnsupportedShape, {}, {}, {}};

    Fields fields;
    // Names match in any case, so "ELE" and "ele" are the same column; where several match, the
    // last one counts.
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
        // Runs over all lines, as WriteGpxTrackSegment moves it on; resetting it per shape would
        // give later lines the rows of the first.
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
    // Nothing touches the destination until every record has been gone through.
    if (!WriteAtomically(destination, out))
        return {RunResult::CannotCreate, destination, toolcommon::WriteFailureCause(destination).toStdString(), {}};
    // Asked after the write, so the GPX with the readable records stays in place and the result
    // only reports the rest.
    if (sourceRecords.Skipped() > 0)
        return {RunResult::SkippedRecords, sourceRecords.Problem(), {}, {}};
    return {};
}

Outcome RunConversion(const std::string& source, const std::string& destination)
{
    const std::string ending = Ending(source);
    // Stays as the result when neither ending matches, so nothing is opened or written for such a
    // source.
    Outcome outcome = {RunResult::UnknownSource, {}, {}, {}};
    if (ending == "gpx" || ending == "xml")
        outcome = ConvertGpxToShape(source, destination);
    else if (ending == "shp")
        outcome = ConvertShapeToGpx(source, destination);
    // These four results are about the source, so its path is added for the message. The others
    // either need no path or carry one in `tag`.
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
    // The copy has its source cleared, so the call goes one level deep and returns the plain
    // message, to which the path is added on its own line.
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
        // `tag` holds the file here. File and cause each get their own line, and an empty one adds
        // none.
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
