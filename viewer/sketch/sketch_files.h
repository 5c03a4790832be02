#pragma once
// The sketch objects' own files, chosen by the path's extension (any case):
//  - "xml": root "zqXMLFile", one "Objects" element with "ObjectNums" and an
//    "Object" per object; the only form that keeps every object exactly
//    (sketch_xml.cpp);
//  - "gpx": GPX 1.1, polylines and polygons as track segments, points and
//    texts as waypoints, in longitude and latitude, with an elevation for
//    every point written (sketch_gpx.cpp);
//  - "shp": up to four Shape sets beside the chosen name, suffixes "Pt"
//    points, "Pl" polylines, "Pg" polygons, "Px" texts (sketch_shape.cpp).
// Reading appends to the list and never empties it.
//
// Writing looks up the elevation of points and texts that have none (and of
// every vertex for GPX); each lookup may wait for a web service. Files are
// written beside the target and renamed into place. Messages go through
// platform::MessageBox; the functions below the file functions show none.

#include "platform/system/win_types.h"

#include <string>
#include <vector>

class CXml;
class CXmlNode;
class SketchCanvas;
class SketchList;

// --- The commands' work once the file is chosen ----------------------------------------

// Writes the view's list in the form of the path's extension; another
// extension writes nothing. A file that cannot be written is reported.
void SaveSketchFile(SketchCanvas* view, const std::string& path);

enum class SketchLoadResult {
    Read,       // read (or nothing to read): the objects are to be drawn
    ReadError,  // an XML object lacked a child: reported, what came before is kept
    NotLoaded,  // the XML file could not be loaded: reported, nothing read
};
// Appends the objects of the file to the view's list.
SketchLoadResult LoadSketchFile(SketchCanvas* view, const std::string& path);

// --- XML --------------------------------------------------------------------------------

// Appends "Objects" to the parent, attaching every object to the view first.
void WriteSketchXml(const SketchList& list, CXml& document, CXmlNode parent, SketchCanvas* view);
// One object per "Object" element whose "Name" is a kind (any case); others
// are skipped. FALSE at the first element that lacks a child it needs: that
// object is dropped and the reading stops, the earlier objects stay.
BOOL ReadSketchXml(SketchList& list, const std::vector<CXmlNode>& objects);
// The whole document written to the path; FALSE when it cannot be written.
BOOL SaveSketchXmlFile(const SketchList& list, const std::string& path, SketchCanvas* view);
// False (nothing read) for a file that is missing, not well-formed or
// declares a document type.
bool LoadSketchXmlDocument(CXml& document, const std::string& path);

// --- GPX --------------------------------------------------------------------------------

// Fills the "gpx" element; the number of objects written.
int WriteSketchGpx(const SketchList& list, CXml& document, CXmlNode gpx, SketchCanvas* view);
// Appends the track segments and waypoints directly under the root; a file
// that cannot be opened reads nothing.
void ReadSketchGpx(SketchList& list, const std::string& path, SketchCanvas* view);
// The document with its "metadata" name; FALSE when nothing was written
// because the file cannot be written. A list without objects writes no file
// and gives TRUE.
BOOL SaveSketchGpxFile(const SketchList& list, const std::string& path, SketchCanvas* view);

// --- Shape ------------------------------------------------------------------------------

struct SketchShapeReport {
    std::vector<std::string> failedSets; // the sets that could not be written
};
// The sets of the path without its last four characters plus the suffixes.
SketchShapeReport WriteSketchShapes(const SketchList& list, const std::string& path, SketchCanvas* view);
// One Shape file; nothing when it or its DBF does not open.
void ReadSketchShapes(SketchList& list, const std::string& path);
