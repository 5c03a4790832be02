#pragma once
// The frame of the map work file around its sections: the program's version
// text, the version number a work file's "Version" gives, and the indented
// save that the work file, the sketch files and the GPX layers share.
//
// A work file is accepted when its version number is at most the program's:
// "2.5.0.1" is refused by 2.4.4.3016, "2.10.0.0" counts as 2100.

#include "platform/system/win_types.h"

#include <string>
#include <string_view>

class CXml;

// The program's version, four numbers joined by points ("2.4.4.3016").
std::string GetProgramVersion();

// The version number of a version text: the leading decimal number (which
// stops at the second point) times 1000, truncated, plus the decimal number
// that follows it (starting at that point) times 100, truncated; the rest is
// ignored. Texts that hold no number count 0. "2.4.4.3016" gives 2440,
// "2.4.29.0" 2428 (0.29 x 100 is just below 29 in double precision).
int WorkFileVersionNumber(std::string_view text);

// True when a file of that version may be read by a program of that version.
bool WorkFileVersionAccepted(std::string_view fileVersion, std::string_view programVersion);

// Writes the document as indented XML with its declaration in the named
// encoding. Only "UTF-8" (any case) is written; FALSE for another encoding,
// no document, or a file that cannot be written. The file is written beside
// the target and renamed into place, so a failure leaves an existing file as
// it was.
BOOL SaveDomIndented(const CXml* document, const std::string& path, const std::string& encoding);

// The bytes of a work file as text for the XML reader. A file that starts
// with a byte-order mark, declares its encoding or is valid UTF-8 is taken as
// it stands; a file that is none of these was saved in CP932 and is
// converted. False, with `text` empty, when it is not CP932 either.
bool WorkFileText(std::string_view bytes, std::string& text);
