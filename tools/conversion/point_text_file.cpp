/*
 * Appends converted coordinates to comma-separated point lines, for a file or for a text in
 * memory. Both entry points check mode and zone, detect the encoding and give ConvertLines a
 * function that takes the output in pieces. There PointTextLines delivers each line after checking
 * its encoding, and ConvertLine reads two fields, moves the point by the rules of the datum pair
 * and adds result and tag. Lines keep the bytes of their own encoding all the way, so the tags are
 * made in that encoding too. The check of mode and zone must come first, because the conversion
 * steps ignore what the projections return.
 */
#include "tools/conversion/point_text_file.h"

#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"
#include "tools/conversion/datum_shift.h"
#include "tools/conversion/dms.h"
#include "tools/conversion/grid_shift.h"

#include <QSaveFile>
#include <QString>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

namespace conversion {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

struct ConvertedPoint {
    double first = 0.0;  // latitude or X
    double second = 0.0; // longitude or Y
    // Chooses metres over packed degrees in ResultText and exempts the point from the degree range
    // test in ConvertLine.
    bool planeOutput = false;
    // False means the three-parameter fallback for the Tokyo pair, but no shift at all for the
    // other pair.
    bool gridHadValue = false;
};

// Packed degrees can occur only in these modes; in the plane modes the fields are read as plain
// decimals even when packedInput is set.
bool TakesLatLon(PointTextMode mode)
{
    return mode == PointTextMode::LatLonForward || mode == PointTextMode::LatLonInverse ||
           mode == PointTextMode::LatLonToPlaneForward ||
           mode == PointTextMode::LatLonToPlaneInverse;
}

// The two modes excluded here never project, so their zone may hold any number.
bool NeedsZone(PointTextMode mode)
{
    return mode != PointTextMode::LatLonForward && mode != PointTextMode::LatLonInverse;
}

// An enum can carry an integer that names no mode. Such a value would match no case in the
// conversion switches and every point would come out as 0, 0.
bool IsKnownMode(PointTextMode mode)
{
    switch (mode) {
    case PointTextMode::LatLonForward:
    case PointTextMode::LatLonInverse:
    case PointTextMode::LatLonToPlaneForward:
    case PointTextMode::LatLonToPlaneInverse:
    case PointTextMode::PlaneToLatLonForward:
    case PointTextMode::PlaneToLatLonInverse:
    case PointTextMode::PlaneForward:
    case PointTextMode::PlaneInverse:
        return true;
    }
    return false;
}

// The zone is checked before the file is opened, so the projections here
// cannot fail.
ConvertedPoint ConvertTokyoJgd2000(PointTextMode mode, int zone, double a, double b)
{
    using K = EllipsoidKind;
    ConvertedPoint out;
    double lat = 0.0;
    double lon = 0.0;
    // Forward leads from Tokyo on the Bessel ellipsoid to JGD2000 on GRS80, inverse the other way.
    // The datum shift works on latitude and longitude, so plane input is unprojected on the
    // ellipsoid of the source before it, and plane output is projected on that of the target after
    // it. The last two modes leave both projections to the plane shift functions.
    switch (mode) {
    case PointTextMode::LatLonForward:
        out.gridHadValue = ShiftDatumForwardWithFallback(a, b, out.first, out.second);
        break;
    case PointTextMode::LatLonInverse:
        out.gridHadValue = ShiftDatumInverseWithFallback(a, b, out.first, out.second);
        break;
    case PointTextMode::LatLonToPlaneForward:
        out.gridHadValue = ShiftDatumForwardWithFallback(a, b, lat, lon);
        LatLonToPlane(lat, lon, zone, K::Grs80, out.first, out.second);
        out.planeOutput = true;
        break;
    case PointTextMode::LatLonToPlaneInverse:
        out.gridHadValue = ShiftDatumInverseWithFallback(a, b, lat, lon);
        LatLonToPlane(lat, lon, zone, K::Bessel, out.first, out.second);
        out.planeOutput = true;
        break;
    case PointTextMode::PlaneToLatLonForward:
        PlaneToLatLon(a, b, zone, K::Bessel, lat, lon);
        out.gridHadValue = ShiftDatumForwardWithFallback(lat, lon, out.first, out.second);
        break;
    case PointTextMode::PlaneToLatLonInverse:
        PlaneToLatLon(a, b, zone, K::Grs80, lat, lon);
        out.gridHadValue = ShiftDatumInverseWithFallback(lat, lon, out.first, out.second);
        break;
    case PointTextMode::PlaneForward:
        out.gridHadValue = ShiftPlaneForwardWithFallback(a, b, zone, out.first, out.second);
        out.planeOutput = true;
        break;
    case PointTextMode::PlaneInverse:
        out.gridHadValue = ShiftPlaneInverseWithFallback(a, b, zone, out.first, out.second);
        out.planeOutput = true;
        break;
    }
    return out;
}

// Outside the earthquake grid JGD2000 and JGD2011 coincide, so a point
// without a grid value is converted without a shift.
ConvertedPoint ConvertJgd2000Jgd2011(PointTextMode mode, int zone, double a, double b)
{
    using K = EllipsoidKind;
    ConvertedPoint out;
    // Preset to the input, so that a point outside the grid goes on unshifted. This relies on the
    // shift functions leaving their outputs alone when they return false; the presets of out.first
    // and out.second in the cases below serve the same end.
    double lat = a;
    double lon = b;
    switch (mode) {
    case PointTextMode::LatLonForward:
    case PointTextMode::LatLonInverse:
    case PointTextMode::LatLonToPlaneForward:
    case PointTextMode::LatLonToPlaneInverse: {
        const bool forward = mode == PointTextMode::LatLonForward ||
                             mode == PointTextMode::LatLonToPlaneForward;
        out.gridHadValue = forward ? ShiftDatumForward(a, b, lat, lon)
                                   : ShiftDatumInverse(a, b, lat, lon);
        out.planeOutput = mode == PointTextMode::LatLonToPlaneForward ||
                          mode == PointTextMode::LatLonToPlaneInverse;
        if (out.planeOutput) {
            // Both systems use GRS80, so here the direction does not change the ellipsoid.
            LatLonToPlane(lat, lon, zone, K::Grs80, out.first, out.second);
        } else {
            out.first = lat;
            out.second = lon;
        }
        break;
    }
    case PointTextMode::PlaneToLatLonForward:
    case PointTextMode::PlaneToLatLonInverse: {
        PlaneToLatLon(a, b, zone, K::Grs80, lat, lon);
        out.first = lat;
        out.second = lon;
        out.gridHadValue = mode == PointTextMode::PlaneToLatLonForward
                               ? ShiftDatumForward(lat, lon, out.first, out.second)
                               : ShiftDatumInverse(lat, lon, out.first, out.second);
        break;
    }
    case PointTextMode::PlaneForward:
    case PointTextMode::PlaneInverse:
        out.first = a;
        out.second = b;
        out.gridHadValue = mode == PointTextMode::PlaneForward
                               ? ShiftPlaneForward(a, b, zone, out.first, out.second)
                               : ShiftPlaneInverse(a, b, zone, out.first, out.second);
        out.planeOutput = true;
        break;
    }
    return out;
}

// Degrees, minutes and seconds run together without separators: 35 degrees 30 minutes 15.5 seconds
// becomes 353015.50000. The seconds take 8 columns, two digits, the point and five decimals, so
// that a value below 10 keeps its leading zero.
std::string PackedDegreesText(double degrees)
{
    int d = 0;
    int m = 0;
    double s = 0.0;
    SplitDegreesMinutesSeconds(degrees, d, m, s);
    // 32 bytes hold any two ints, even if the minutes were out of range.
    char head[32];
    std::snprintf(head, sizeof head, "%d%02d", d, m);
    return head + platform::FixedText(s, 5, 8, true);
}

std::string ResultText(const ConvertedPoint& p)
{
    if (p.planeOutput)
        return platform::FixedText(p.first, 6, 5) + "," + platform::FixedText(p.second, 6, 5);
    return PackedDegreesText(p.first) + "," + PackedDegreesText(p.second);
}

// Blanks inside the field go as well, so "35 30 15.5" becomes "353015.5" and can be split by
// position. Only this copy changes, the output line keeps its blanks. Tabs stay.
std::string WithoutBlanks(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        if (c != ' ')
            out.push_back(c);
    }
    return out;
}

// degrees digits, two minute digits, then the seconds.
bool ReadPackedDegrees(const std::string& field, std::size_t degreeDigits, double& degrees)
{
    // Guards the substr calls below, which throw when they start behind the end. A field of just
    // degrees and minutes passes and leaves an empty text for the seconds. With two degree digits,
    // "353015.5" gives 35 + 30 / 60 + 15.5 / 3600 = 35.504306.
    if (field.size() < degreeDigits + 2)
        return false;
    const std::string_view text(field);
    degrees = platform::LeadingDecimal(text.substr(0, degreeDigits)) +
              platform::LeadingDecimal(text.substr(degreeDigits, 2)) / 60.0 +
              platform::LeadingDecimal(text.substr(degreeDigits + 2)) / 3600.0;
    return true;
}

// Each text starts with its own comma, so appending it adds one more field to the line.
struct Tags {
    std::string fallback;     // TokyoJgd2000 without grid value
    std::string inside;       // Jgd2000Jgd2011 with grid value
    std::string outside;      // Jgd2000Jgd2011 without
};

// The tags in the encoding of the file they are appended to.
Tags MakeTags(platform::TextEncoding encoding)
{
    Tags tags;
    platform::TextFromUtf8(encoding, ",3ﾊﾟﾗﾒｰﾀｰ", tags.fallback);
    platform::TextFromUtf8(encoding, ",補正対象", tags.inside);
    platform::TextFromUtf8(encoding, ",補正地域外", tags.outside);
    return tags;
}

// The output text of one input line (without line end). Lines that hold no
// readable point (empty, a single field, packed fields too short to split)
// are copied unchanged.
std::string ConvertLine(const std::string& line, PointTextMode mode, bool packedInput, int zone,
                        DatumPair pair, const Tags& tags, PointTextCounts& counts)
{
    // Empty lines and comment lines return before any counting; withoutPoint counts only lines
    // that looked like data but gave no point.
    if (line.empty() || line[0] == '#' || line[0] == '/' || line[0] == ';')
        return line;
    const auto withoutPoint = [&] {
        ++counts.withoutPoint;
        return line;
    };
    // Searching for the comma byte by byte works in CP932 too, because the second byte of a
    // two-byte character is never below 0x40.
    const std::size_t firstComma = line.find(',');
    if (firstComma == std::string::npos)
        return withoutPoint();
    const std::size_t secondComma = line.find(',', firstComma + 1);
    const std::string_view text(line);
    // Only the first two fields are read. In "35.1,139.2,P1" the commas are at 4 and 10, so the
    // second field starts at 5 and has 10 - 4 - 1 = 5 characters.
    const std::string field1 = WithoutBlanks(text.substr(0, firstComma));
    const std::string field2 = WithoutBlanks(text.substr(
        firstComma + 1, secondComma == std::string::npos ? std::string_view::npos
                                                         : secondComma - firstComma - 1));
    double a = 0.0;
    double b = 0.0;
    // Latitude has two degree digits and longitude three, so a packed longitude below 100 needs
    // its leading zero.
    if (packedInput && TakesLatLon(mode)) {
        if (!ReadPackedDegrees(field1, 2, a) || !ReadPackedDegrees(field2, 3, b))
            return withoutPoint();
    } else {
        a = platform::LeadingDecimal(field1);
        b = platform::LeadingDecimal(field2);
    }
    const ConvertedPoint point = pair == DatumPair::TokyoJgd2000
                                     ? ConvertTokyoJgd2000(mode, zone, a, b)
                                     : ConvertJgd2000Jgd2011(mode, zone, a, b);
    // Degrees are split through int: a result no degree text can hold
    // (a huge or unreadable number in the line) leaves the line as it is.
    if (!point.planeOutput && !(std::fabs(point.first) < 1e9 && std::fabs(point.second) < 1e9))
        return withoutPoint();
    // Counted only behind the range test above, which is written as a negated "less than" so that
    // a NaN fails it too.
    ++counts.points;
    // The input line stays whole, further fields included, and the result follows as two new
    // fields at its end.
    std::string out = line + "," + ResultText(point);
    // The Tokyo pair marks and counts only the points that fell back; the other pair marks every
    // point, inside or outside the grid, and leaves the fallback count at 0.
    if (pair == DatumPair::TokyoJgd2000) {
        if (!point.gridHadValue) {
            out += tags.fallback;
            ++counts.fallback;
        }
    } else {
        out += point.gridHadValue ? tags.inside : tags.outside;
    }
    return out;
}

// Returns false in every case, so that callers can report and leave in one statement; a null
// errorMessage drops the text.
bool Fail(std::string* errorMessage, const std::string& text)
{
    if (errorMessage)
        *errorMessage = text;
    return false;
}

// The lines of a point text in the file's encoding, decided for the whole
// file before (a mark, else a strict UTF-8 check, else CP932), so that a
// UTF-8 name 点1 is never read as CP932. A CP932 line that is not CP932
// (a file of mixed encodings) stops the run.
class PointTextLines {
public:
    // Keeps a reference to the stream, which must outlive this object.
    PointTextLines(std::istream& in, platform::TextEncoding encoding) : in_(in), encoding_(encoding) {}

    enum class Result { Line, End, NotText };

    Result Next(std::string& line)
    {
        if (!std::getline(in_, line))
            return Result::End;
        // Counted before the line is checked, so that after NotText the number is that of the
        // offending line, starting at 1.
        ++number_;
        // The mark is taken off here and written again by ConvertLines; left in place it would be
        // output twice and spoil the first field.
        if (number_ == 1 && line.starts_with(platform::kUtf8Mark))
            line.erase(0, platform::kUtf8Mark.size());
        // getline removes only the line feed. Without this step a CRLF file would get its carriage
        // return in front of the appended fields.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the success of this conversion matters: the UTF-8 text is dropped and the caller
        // gets the line in its original bytes.
        std::string converted;
        if (!platform::TextToUtf8(encoding_, line, converted))
            return Result::NotText;
        return Result::Line;
    }
    long Number() const { return number_; }
    bool Utf8() const { return encoding_ == platform::TextEncoding::Utf8; }
    bool Bad() const { return in_.bad(); }

private:
    std::istream& in_;
    platform::TextEncoding encoding_;
    long number_ = 0;
};

std::string NotTextMessage(const PointTextLines& lines, const std::string& source)
{
    const std::string number = std::to_string(lines.Number());
    if (lines.Utf8())
        return source + "の" + number + "行目はUTF-8として読めません。";
    return source + "の" + number + "行目はCP932(シフトJIS)のテキストではありません。";
}

// Converts every line of `in`, handing the output to `write` in pieces;
// false with the message when a line is not text or `write` fails.
bool ConvertLines(std::istream& in, const platform::DetectedTextEncoding& encoding,
                  const std::function<bool(const std::string&)>& write, PointTextMode mode, bool packedInput, int zone,
                  DatumPair pair, const std::string& source, std::string* errorMessage, PointTextCounts* counts)
{
    PointTextCounts met;
    const Tags tags = MakeTags(encoding.encoding);
    PointTextLines lines(in, encoding.encoding);
    // The output is written back in the encoding read, with its mark when it had one.
    std::string buffer(encoding.mark ? platform::kUtf8Mark : std::string_view());
    std::string line;
    for (;;) {
        const PointTextLines::Result result = lines.Next(line);
        if (result == PointTextLines::Result::End)
            break;
        if (result == PointTextLines::Result::NotText)
            return Fail(errorMessage, NotTextMessage(lines, source));
        buffer += ConvertLine(line, mode, packedInput, zone, pair, tags, met);
        // Each line ends in CRLF whatever the input used, also a last line that had no line end.
        buffer += kLineEnd;
        // Output is passed on in pieces of about 64 KB, so memory does not grow with the size of
        // the input.
        if (buffer.size() >= 1 << 16) {
            // No message is set here, since the write function reports its own failure.
            if (!write(buffer))
                return false;
            buffer.clear();
        }
    }
    // A read error also ends getline and so looks like the end of the input; without this test a
    // text cut short would pass as complete.
    if (lines.Bad())
        return Fail(errorMessage, source + "を読み込めません。");
    // Copied only after the last line, so a run stopped by a bad line leaves the caller's counts
    // as they were.
    if (counts)
        *counts = met;
    // Hands over what is left below the 64 KB limit. For an empty input that is nothing, or just
    // the mark.
    return write(buffer);
}

bool CheckModeAndZone(PointTextMode mode, int zone, std::string* errorMessage)
{
    if (!IsKnownMode(mode) || (NeedsZone(mode) && (zone < 1 || zone > 19)))
        return Fail(errorMessage, "変換モードまたは系番号が正しくありません。");
    return true;
}

} // namespace

bool ConvertPointTextFile(const std::string& inputPath, const std::string& outputPath,
                          PointTextMode mode, bool packedInput, int zone, DatumPair pair,
                          std::string* errorMessage, PointTextCounts* counts)
{
    if (!CheckModeAndZone(mode, zone, errorMessage))
        return false;

    // Binary mode keeps the carriage returns and bytes as they are in the file; PointTextLines
    // deals with the line ends.
    std::ifstream in(inputPath, std::ios::binary);
    if (!in)
        return Fail(errorMessage, "変換元のファイルを開くことができません：" + inputPath);

    // Written beside the target and renamed at the end, so a failed run
    // leaves an earlier target as it was.
    QSaveFile out(QString::fromStdString(outputPath));
    if (!out.open(QIODevice::WriteOnly))
        return Fail(errorMessage, "変換先のファイルを作成できません：" + outputPath);

    const auto write = [&](const std::string& piece) {
        // A partial write counts as a failure too.
        if (out.write(piece.data(), static_cast<qint64>(piece.size())) == static_cast<qint64>(piece.size()))
            return true;
        return Fail(errorMessage, "変換先のファイルに書き込めません：" + outputPath);
    };
    // The detection gets the path, not the stream, so `in` still stands at the first byte when
    // ConvertLines reads it.
    const platform::DetectedTextEncoding encoding = platform::DetectFileTextEncoding(inputPath);
    if (!encoding.readable)
        return Fail(errorMessage, "変換元のファイルを開くことができません：" + inputPath);
    // Returning without commit makes QSaveFile discard its temporary file.
    if (!ConvertLines(in, encoding, write, mode, packedInput, zone, pair, "変換元のファイル「" + inputPath + "」",
                      errorMessage, counts))
        return false;
    if (!out.commit())
        return Fail(errorMessage, "変換先のファイルに書き込めません：" + outputPath);
    return true;
}

bool ConvertPointText(std::string_view input, std::string& output, PointTextMode mode, bool packedInput,
                      int zone, DatumPair pair, std::string* errorMessage, PointTextCounts* counts)
{
    // Cleared before the input is copied, so input must not be a view of output. It also leaves
    // output empty when mode or zone is refused.
    output.clear();
    if (!CheckModeAndZone(mode, zone, errorMessage))
        return false;
    std::istringstream in{std::string(input)};
    const auto write = [&](const std::string& piece) {
        output += piece;
        return true;
    };
    // The same conversion as for a file; the label given here takes the place of the file name in
    // messages.
    if (ConvertLines(in, platform::DetectTextEncoding(input), write, mode, packedInput, zone, pair, "テキスト",
                     errorMessage, counts))
        return true;
    // Pieces written before the failure are removed, so the caller never sees half a result.
    output.clear();
    return false;
}

} // namespace conversion
