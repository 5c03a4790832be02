#pragma once
// The Shape records that Routecast and Pointforge make of GPX tracks: a
// polyline per segment of every track, with the fields "ID" (the segment's
// number over the file, from 0), "track" (its track's number, from 0) and
// "name" (its track's name, CP932, cut to the field at a character).

#include "tools/data/gpx_track.h"
// after the XML kit: the Shape header defines TRUE and FALSE as macros
#include <shapefil.h>

namespace gpxtrack {

struct LineFields {
    int id = -1;
    int track = -1;
    int name = -1;
};

// Adds the three fields to an empty table.
LineFields AddLineFields(DBFHandle table);

// Appends one polyline per segment of every track, each with its record.
void WriteTrackLines(SHPHandle shp, DBFHandle table, const Tracks& tracks, const LineFields& fields);

// The first track point of the file, whose children choose the point
// fields; null when no segment holds a point.
const CXmlNode* FirstTrackPoint(const Tracks& tracks);

} // namespace gpxtrack
