/*
 * Writes GPX tracks as polylines of a Shape file with one table row for each. TrackNameEncoding
 * picks the encoding for AddLineFields, which must run before the writing calls because they take
 * the column indexes, encoding and name width from its LineFields. WriteTrackLines then numbers
 * the segments and passes them down to WriteTrackLine, which a caller holding plain coordinates
 * can also use directly.
 */
#include "tools/gpx/gpx_track_shapes.h"

#include "tools/common/table_text.h"

#include <vector>

namespace gpxtrack {

namespace {

constexpr int kNameWidth = 100;

void WriteLine(SHPHandle shp, DBFHandle table, const std::vector<CXmlNode>& points, int segment,
               const LineFields& fields, int track, const std::string& tableName)
{
    std::vector<double> x, y;
    for (const CXmlNode& point : points) {
        // x is the longitude and y the latitude. Text that is no number becomes 0 and the point is
        // kept, so both lists stay equally long.
        x.push_back(Number(point.Attribute("lon")));
        y.push_back(Number(point.Attribute("lat")));
    }
    WriteTrackLine(shp, table, x, y, segment, fields, track, tableName);
}

} // namespace

void WriteTrackLine(SHPHandle shp, DBFHandle table, const std::vector<double>& x, const std::vector<double>& y,
                    int segment, const LineFields& fields, int track, const std::string& tableName)
{
    SHPObject* line = SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
    // -1 appends; the result is the new shape's index, or negative when the write failed.
    const int written = SHPWriteObject(shp, -1, line);
    SHPDestroyObject(line);
    // A record per line keeps the set readable by tools that pair them.
    const int row = written >= 0 ? written : segment;
    DBFWriteIntegerAttribute(table, row, fields.id, segment);
    DBFWriteIntegerAttribute(table, row, fields.track, track);
    DBFWriteStringAttribute(table, row, fields.name, tableName.c_str());
}

std::string TrackTableName(const LineFields& fields, const std::string& utf8Name)
{
    return toolcommon::TableText(fields.encoding, utf8Name, static_cast<std::size_t>(fields.nameWidth));
}

platform::DbfEncoding TrackNameEncoding(const std::vector<std::string>& names)
{
    return toolcommon::OutputTextEncoding(platform::DbfEncoding::Cp932, names);
}

platform::DbfEncoding TrackNameEncoding(const Tracks& tracks)
{
    std::vector<std::string> names;
    for (const Track& track : tracks.tracks)
        names.push_back(track.name);
    return TrackNameEncoding(names);
}

LineFields AddLineFields(DBFHandle table, platform::DbfEncoding encoding)
{
    LineFields fields;
    fields.encoding = encoding;
    // kNameWidth is a width in CP932, converted here for the table's encoding and kept because
    // TrackTableName cuts names to it.
    fields.nameWidth = toolcommon::ConvertedTextWidth(platform::DbfEncoding::Cp932, encoding, kNameWidth);
    fields.id = DBFAddField(table, "ID", FTInteger, 10, 0);
    fields.track = DBFAddField(table, "track", FTInteger, 10, 0);
    fields.name = DBFAddField(table, "name", FTString, fields.nameWidth, 0);
    return fields;
}

void WriteTrackLines(SHPHandle shp, DBFHandle table, const Tracks& tracks, const LineFields& fields)
{
    // Runs on across tracks: two tracks of two segments get 0 and 1, then 2 and 3. A track without
    // segments writes nothing but keeps its track number.
    int segment = 0;
    for (std::size_t t = 0; t < tracks.tracks.size(); ++t) {
        const Track& track = tracks.tracks[t];
        const std::string name = TrackTableName(fields, track.name);
        for (const std::vector<CXmlNode>& points : track.segments)
            WriteLine(shp, table, points, segment++, fields, static_cast<int>(t), name);
    }
}

} // namespace gpxtrack
