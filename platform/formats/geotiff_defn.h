#pragma once
// A coordinate system given as a PROJ.4 text turned into libgeotiff's
// normalised definition record (GTIFDefn): the text is written as GeoTIFF
// keys into an in-memory key set and the definition is read back, so no file
// is written and the current folder is never changed. 32767 in a code field
// means user defined.
//
// Chartwise lets libgeotiff set the keys (GTIFSetFromProj4); the conversion
// programs set them with their own reading of the PROJ.4 text
// (SetGeoKeysFromProj4), which knows fewer projections but names the keys the
// way their GeoTIFF writer expects, and complete a definition from an EPSG
// code with CompleteGeoTiffDefn.

#include <geo_normalize.h>

enum class GeoKeySetter {
    Library, // libgeotiff's GTIFSetFromProj4
    Own,     // SetGeoKeysFromProj4
};

// True when the record was filled from the text. On failure (no text, a text
// the setter refuses) the record is empty: every field 0.
bool Proj4ToGeoTiffDefn(GTIFDefn* defn, const char* proj4, GeoKeySetter setter = GeoKeySetter::Library);

// Sets the GeoTIFF keys of `gtif` from a PROJ.4 text ("+proj=tmerc +lat_0=36
// ..."): the model, a user-defined projected system with its transformation
// and parameters, the geographic system (by datum), or its datum and
// ellipsoid, and the linear unit. False, with no key set, when the text has no
// "proj" or names a projection other than longlat, tmerc, utm, lcc, merc,
// stere, eqc, laea, poly and cass.
bool SetGeoKeysFromProj4(GTIF* gtif, const char* proj4);

// Completes `defn` for the EPSG code `code` (projected or geographic), first
// filling it from `proj4` when one is given: the projected system's
// operation, geographic system, datum, prime meridian, units, ellipsoid and
// semi-axes, and for a projected code its transformation and seven
// parameters. Codes the look-ups do not find leave those fields as they were.
void CompleteGeoTiffDefn(GTIFDefn* defn, int code, const char* proj4);
