#pragma once
// Conversion of a point text file: comma-separated lines whose first two
// fields are a point. Every data line is copied with the converted point
// appended (",<result>[,<tag>]"); comment lines (first character "#", "/"
// or ";") are copied unchanged. Lines end in CR LF. The file's encoding is
// decided once (a UTF-8 byte-order mark, else a strict UTF-8 check of the
// whole file, else CP932) and the output is written in it, with the mark
// when the source had one; fields are carried as bytes, so names survive.
// A line that is not text in the file's encoding refuses the whole file
// with a message naming the line.
//
// The grid table (grid_shift.h) must hold the file of the datum pair.

#include <string>
#include <string_view>

namespace conversion {

// Input and output of one call; odd rows go the forward way of the pair.
enum class PointTextMode {
    LatLonForward = 1,      // latitude, longitude -> packed degrees
    LatLonInverse = 2,
    LatLonToPlaneForward = 4, // latitude, longitude -> X, Y in the zone
    LatLonToPlaneInverse = 5,
    PlaneToLatLonForward = 7, // X, Y in the zone -> packed degrees
    PlaneToLatLonInverse = 8,
    PlaneForward = 9,         // X, Y -> X, Y in the same zone
    PlaneInverse = 10,
};

enum class DatumPair {
    // Forward is Tokyo datum (Bessel) to JGD2000 (GRS80); where the grid has
    // no value the three-parameter shift is used and the line is tagged
    // ",3ﾊﾟﾗﾒｰﾀｰ".
    TokyoJgd2000,
    // Forward is JGD2000 to JGD2011, GRS80 on both sides; a point outside the
    // grid is not shifted. Every line is tagged ",補正対象" or ",補正地域外".
    Jgd2000Jgd2011,
};

// What a conversion met, for its closing message: the points converted,
// those of them that took the three-parameter fallback (TokyoJgd2000), and
// the lines that are neither comments nor empty but hold no readable point
// (copied unchanged).
struct PointTextCounts {
    long points = 0;
    long fallback = 0;
    long withoutPoint = 0;
};

// packedInput reads latitude/longitude fields as ddmmss.sss and dddmmss.sss
// (decimal degrees otherwise); zone 1 to 19 serves the modes with plane
// coordinates. The output is written whole or not at all. Returns false, with
// a Japanese text for the user in *errorMessage when given, when the input
// cannot be read, the output cannot be written, or mode or zone is invalid.
bool ConvertPointTextFile(const std::string& inputPath, const std::string& outputPath,
                          PointTextMode mode, bool packedInput, int zone, DatumPair pair,
                          std::string* errorMessage = nullptr, PointTextCounts* counts = nullptr);

// The same on a text in memory: `output` is what the output file would
// hold, empty when the conversion fails.
bool ConvertPointText(std::string_view input, std::string& output, PointTextMode mode, bool packedInput,
                      int zone, DatumPair pair, std::string* errorMessage = nullptr,
                      PointTextCounts* counts = nullptr);

} // namespace conversion
