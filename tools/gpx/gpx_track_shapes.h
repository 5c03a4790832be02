#pragma once
// The Shape records that Routecast and Pointforge make of GPX tracks: a
// polyline per segment of every track, with the fields "ID" (the segment's
// number over the file, from 0), "track" (its track's number, from 0) and
// "name" (its track's name in the table's encoding, cut to the field at a
// character).

#include "platform/formats/dbf_code_page.h"
#include "tools/gpx/gpx_track.h"
// after the XML kit: the Shape header defines TRUE and FALSE as macros
#include <shapefil.h>

#include <string>
#include <vector>

namespace gpxtrack {

struct LineFields {
    int id = -1;
    int track = -1;
    int name = -1;
    platform::DbfEncoding encoding = platform::DbfEncoding::Cp932;
    int nameWidth = 0;
};

// The encoding a table of the tracks' names needs: CP932 unless a name
// cannot be held so.
platform::DbfEncoding TrackNameEncoding(const Tracks& tracks);
// The same for the names alone (UTF-8), as a streaming reader gathers them.
platform::DbfEncoding TrackNameEncoding(const std::vector<std::string>& names);

// Adds the three fields to an empty table of that encoding.
LineFields AddLineFields(DBFHandle table, platform::DbfEncoding encoding = platform::DbfEncoding::Cp932);

// Appends one polyline per segment of every track, each with its record.
void WriteTrackLines(SHPHandle shp, DBFHandle table, const Tracks& tracks, const LineFields& fields);

// One segment's polyline and its record; `tableName` from TrackTableName.
void WriteTrackLine(SHPHandle shp, DBFHandle table, const std::vector<double>& x, const std::vector<double>& y,
                    int segment, const LineFields& fields, int track, const std::string& tableName);
// A track's name (UTF-8) as the name field holds it.
std::string TrackTableName(const LineFields& fields, const std::string& utf8Name);

} // namespace gpxtrack
