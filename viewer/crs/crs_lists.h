#pragma once
// The coordinate-system lists beside the program and their profile values in
// "Settings": the EPSG list "EPSGFile" (PROJ.4 init-file form: a "# name"
// line, then "<code> +proj=... <>") and the ESRI WKT list "WKTFile" (one
// "code,WKT" record a line). The picker and the new-map dialog read them
// here; every reader opens, reads and closes the file in one call and
// answers false when the file cannot be opened, without a message.
//
// The position limits of the lines (a code of at most seven characters, the
// closing "<" within the first 256 bytes) are those of the list format; a
// line that breaks them yields nothing.

#include <string>
#include <vector>

// Writes the default list paths into the profile where they are missing:
// "EPSGFile" unless set, and "WKTFile" with "WKTEXTRAFile" unless "WKTFile"
// is set. A stored value "TEST" counts as missing.
void SettleCrsListDefaults();

// The list paths as the profile names them, or the default beside the program.
std::string EpsgListPath();
std::string EsriWktListPath();

// Appends "code name" for every entry whose name contains `filter` (bytes,
// case-sensitive) or whose code is `filter`, in file order; names of 255
// bytes or more are never listed.
bool AddMatchingEntries(const std::string& path, const std::string& filter, std::vector<std::string>* entries);

// The PROJ.4 text of a code as the code line holds it: the blank after the
// code stays, the one before "<>" does not (callers trim). Leaves `proj4` as
// it was when the code has no usable line; true whenever the file was read.
bool GetProj4OfCode(const std::string& path, const std::string& code, std::string* proj4);

// The code text of a listed entry: what stands before its first blank when
// that blank is at position 7 or before (searched from the second character),
// otherwise the whole entry.
std::string CodeTextOfEntry(const std::string& entry);
// The EPSG code of an entry: the leading digits of its code text, 0 if none.
int EpsgOfEntry(const std::string& entry);

// Every entry "code name" whose PROJ.4 parameters equal `proj4` exactly, in
// file order; `firstCode` gets the code of the first. False when none matches
// or the file cannot be opened.
bool FindEpsgByProj4(const std::string& path, const std::string& proj4, std::vector<std::string>* entries,
                     int* firstCode);

// The code of the first ESRI record whose field after the code (the WKT's
// opening keyword with its quoted name, as in PROJCS["JGD_2011_Japan_Zone_9")
// equals `key` exactly. False when none does or the file cannot be opened.
bool FindEsriCode(const std::string& path, const std::string& key, int* epsg);
