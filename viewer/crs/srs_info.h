#pragma once
// Identification of a data file's coordinate system, done in the process
// with GDAL: a raster or vector data set gives its own system, any other file
// (a Shape file's ".prj") is read as a WKT, ESRI WKT or PROJ text. The answer
// is the system as a PROJ.4 text or as an ESRI WKT text on one line, the two
// forms the new-map dialog asks for. Nothing is fetched from the network and
// no other file is read than the one named.

#include <string>

// False when the file is missing or has no system GDAL can read.
bool SrsInfoProj4(const std::string& path, std::string* proj4);
bool SrsInfoWktEsri(const std::string& path, std::string* wkt);
