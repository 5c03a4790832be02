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

// Adds the three fields to an empty table of that encoding.
LineFields AddLineFields(DBFHandle table, platform::DbfEncoding encoding = platform::DbfEncoding::Cp932);

// Appends one polyline per segment of every track, each with its record.
void WriteTrackLines(SHPHandle shp, DBFHandle table, const Tracks& tracks, const LineFields& fields);

// The first track point of the file, whose children choose the point
// fields; null when no segment holds a point.
const CXmlNode* FirstTrackPoint(const Tracks& tracks);

} // namespace gpxtrack
