/*
 * Turns mesh codes or a degree grid into rectangles with a matching attribute table. One path
 * decodes a text list line by line into extents; the other computes the cells from bounds and
 * intervals and names each one. Both ask before deleting an old file set, then create the output,
 * add the fields, write the rows and call Finish before reporting completion. Shapes are appended
 * while records are addressed by a running index, so each row must write exactly one shape or the
 * geometry and attributes slip apart.
 */
#include "tools/pointforge/pointforge_mesh.h"

#include "platform/desktop/message_box.h"
#include "platform/system/handles.h"
#include "platform/system/number_text.h"
#include "tools/common/shape_files.h"
#include "tools/pointforge/pointforge_shape_output.h"

#include <shapefil.h>

#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace pointforge {

namespace {

// A fixed set of six characters, so the result does not depend on the locale and is defined for
// negative char values, unlike isspace.
bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, valid only as long as that text is.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

// An optional sign and digits after optional white space; nullopt when no
// digit follows.
std::optional<int> StrictInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    long value = 0;
    // Stops quietly at the first character that is no digit, so "035E139" gives 35; the tile codes
    // rely on this.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value stays far below the limit of a 32-bit long however
        // many digits follow.
        if (value > 1000000)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

// The five points repeat the first corner to close the ring. The entity number -1 appends a new
// shape.
void WriteRectangle(SHPHandle shp, int type, double west, double north, double east, double south)
{
    const double xs[5] = {west, east, east, west, west};
    const double ys[5] = {north, north, south, south, north};
    SHPObject* object = SHPCreateSimpleObject(type, 5, xs, ys, nullptr);
    SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
}

// Takes up a shape index without geometry, so the shapes after it still line up with their
// records.
void WriteNull(SHPHandle shp)
{
    SHPObject* object = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
    SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
}

int ShapeTypeOf(ShapeKind kind)
{
    return kind == ShapeKind::Polyline ? SHPT_ARC : SHPT_POLYGON;
}

// Text beyond 127 characters is cut, not overrun. The arguments must match the format's
// conversions, as the compiler cannot check them through the template.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

bool MeshCodeToExtent(std::string_view code, MeshExtent& extent)
{
    code = Trimmed(code);
    const auto digits = [&](std::size_t at, std::size_t count) {
        return static_cast<double>(platform::LeadingInteger(code.substr(at, count)));
    };
    // The trimmed length alone selects the scheme: 4 or 6 regional, 5 for "XX_YY", 7 or more for
    // the hemisphere tiles.
    const std::size_t length = code.size();
    if (length == 4 || length == 6) {
        // Digits only; longitudes from 100 degrees run to 180 at most, and
        // the second level divides a cell in eight each way (0 to 7).
        if (code.find_first_not_of("0123456789") != std::string_view::npos || digits(2, 2) > 79)
            return false;
        // The first two digits are the latitude times 1.5, the next two the longitude less 100.
        // "5339" gives south 35.333, north 36, west 139, east 140.
        double south = digits(0, 2) / 1.5;
        double west = digits(2, 2) + 100;
        if (length == 4) {
            extent = {west, south + 2.0 / 3.0, west + 1, south};
            return true;
        }
        if (digits(4, 1) > 7 || digits(5, 1) > 7)
            return false;
        // The fifth digit counts eighths northwards, the sixth eighths eastwards. "533945" adds
        // 4/12 and 5/8 of a degree: south 35.667, north 35.75, west 139.625, east 139.75.
        south += digits(4, 1) * 0.125 * 2.0 / 3.0;
        west += digits(5, 1) * 0.125;
        extent = {west, south + 1.0 / 12.0, west + 0.125, south};
        return true;
    }
    if (length == 5) {
        const std::size_t bar = code.find('_');
        if (bar == std::string_view::npos)
            return false;
        const std::optional<int> x = StrictInteger(code.substr(0, 2));
        // With the bar as last character this is an empty view, which StrictInteger rejects.
        const std::optional<int> y = StrictInteger(code.substr(bar + 1, 2));
        if (!x || !y)
            return false;
        // Columns count from 1 at -180 and rows run southwards, row 1 covering 55 to 60. "64_05"
        // gives west 135, south 35.
        const double west = 5.0 * *x - 185;
        const double south = 60 - 5.0 * *y;
        if (west < -180 || west + 5 > 180 || south < -90 || south + 5 > 90)
            return false;
        extent = {west, south + 5, west + 5, south};
        return true;
    }
    if (length >= 7) {
        const std::size_t n = code.find('N');
        const std::size_t s = code.find('S');
        const std::size_t e = code.find('E');
        const std::size_t w = code.find('W');
        if ((n == std::string_view::npos && s == std::string_view::npos)
            || (e == std::string_view::npos && w == std::string_view::npos))
            return false;
        const std::size_t latAt = n != std::string_view::npos ? n : s;
        const std::size_t lonAt = e != std::string_view::npos ? e : w;
        std::optional<int> latitude = StrictInteger(code.substr(latAt + 1));
        // At most three characters belong to the longitude, whereas the latitude runs to its first
        // non-digit. "N035E139" gives 35 and 139.
        std::optional<int> longitude = StrictInteger(code.substr(lonAt + 1, 3));
        // The hemisphere letter carries the sign, so a minus in the digits is refused before the
        // letter is applied.
        if (!latitude || !longitude || *latitude < 0 || *longitude < 0)
            return false;
        if (s != std::string_view::npos)
            *latitude = -*latitude;
        if (w != std::string_view::npos)
            *longitude = -*longitude;
        // The cell of a code is the degree north and east of its corner.
        if (*latitude < -90 || *latitude + 1 > 90 || *longitude < -180 || *longitude + 1 > 180)
            return false;
        extent = {static_cast<double>(*longitude), *latitude + 1.0, *longitude + 1.0,
                  static_cast<double>(*latitude)};
        return true;
    }
    return false;
}

bool ConvertMeshListToShape(const MeshListRequest& request, toolcommon::JobReporter& reporter)
{
    std::error_code error;
    if (request.inputPath.empty() || !std::filesystem::exists(request.inputPath, error))
        return false;
    if (request.outputPath.empty()) {
        Inform(reporter, kNoPathsText);
        return false;
    }
    // The refusal and the question must both come before DeleteShapeFileSet, after which the old
    // files are gone.
    if (RefuseSourceAsOutput(reporter, request.outputPath, {request.inputPath}))
        return false;
    if (!ConfirmReplace(reporter, request.outputPath))
        return false;
    toolcommon::DeleteShapeFileSet(request.outputPath);
    const int type = ShapeTypeOf(request.kind);
    ShapePairOutput output;
    if (!output.Create(reporter, request.outputPath, type))
        return false;
    DBFAddField(output.Dbf(), "ID", FTInteger, 10, 0);
    DBFAddField(output.Dbf(), "MeshCode", FTString, 255, 0);

    // Binary mode may leave a carriage return at the end of a line; Trimmed removes it for both
    // the decoding and the table.
    std::ifstream list(request.inputPath, std::ios::binary);
    if (!list) {
        Inform(reporter, kCsvUnreadableText);
        return false;
    }
    std::string line;
    int record = 0;
    int unrecognised = 0;
    // An empty line within the list also takes a null shape and a record, which keeps the IDs
    // equal to the line numbers.
    while (std::getline(list, line)) {
        if (reporter.CancelRequested())
            return false;
        MeshExtent extent;
        if (MeshCodeToExtent(line, extent)) {
            WriteRectangle(output.Shp(), type, extent.west, extent.north, extent.east, extent.south);
        } else {
            WriteNull(output.Shp());
            ++unrecognised;
        }
        DBFWriteIntegerAttribute(output.Dbf(), record, 0, record + 1);
        // The limit of 255 is the width given to the MeshCode field above; change both together.
        const std::string code = toolcommon::Cp932FieldCut(Trimmed(line), 255);
        DBFWriteStringAttribute(output.Dbf(), record, 1, code.c_str());
        ++record;
    }
    if (!output.Finish(reporter))
        return false;
    if (unrecognised == 0) {
        Inform(reporter, kCompletedText);
    } else {
        reporter.Message(QString::fromUtf8(kCompletedText)
                             + QString("\n認識できない、または範囲外のメッシュコードの行（図形なし）：%1行").arg(unrecognised),
                         QString(), MB_OK);
    }
    return true;
}

double AngleFromParts(double degrees, double minutes, double seconds)
{
    // The parts are simply summed: -35, 30, 0 gives -34.5, and -35.5 needs -35, -30, 0.
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

bool BuildDegreeMeshShape(const DegreeMeshRequest& request, toolcommon::JobReporter& reporter)
{
    if (request.outputPath.empty()) {
        Inform(reporter, kNoPathsText);
        return false;
    }
    if (!ConfirmReplace(reporter, request.outputPath))
        return false;
    toolcommon::DeleteShapeFileSet(request.outputPath);
    const double L = request.west;
    const double R = request.east;
    const double T = request.north;
    const double B = request.south;
    const double W = request.width;
    const double H = request.height;
    const int type = ShapeTypeOf(request.kind);
    ShapePairOutput output;
    if (!output.Create(reporter, request.outputPath, type))
        return false;
    // An interval of exactly 1 degree of longitude adds two name fields, which moves the position
    // fields from index 3 to 5.
    const bool alos = W == 1;
    DBFAddField(output.Dbf(), "ID", FTInteger, 10, 0);
    DBFAddField(output.Dbf(), "MeshCode", FTString, 50, 0);
    DBFAddField(output.Dbf(), "DMeshCode", FTString, 50, 0);
    if (alos) {
        DBFAddField(output.Dbf(), "ALOSPath", FTString, 50, 0);
        DBFAddField(output.Dbf(), "ALOSFile", FTString, 50, 0);
    }
    const int firstPos = alos ? 5 : 3;
    DBFAddField(output.Dbf(), "LeftPos", FTDouble, 19, 11);
    DBFAddField(output.Dbf(), "RightPos", FTDouble, 19, 11);
    DBFAddField(output.Dbf(), "TopPos", FTDouble, 19, 11);
    DBFAddField(output.Dbf(), "BottomPos", FTDouble, 19, 11);

    // A zero or negative interval gives no cells rather than a division by it.
    long long columns = 0;
    long long rows = 0;
    if (W > 0 && H > 0 && std::isfinite(W) && std::isfinite(H)) {
        // Only whole cells count: 0 to 12 at an interval of 5 gives two columns and leaves 10 to
        // 12 uncovered. A reversed extent becomes zero.
        columns = std::max(0LL, static_cast<long long>(std::trunc((R - L) / W)));
        rows = std::max(0LL, static_cast<long long>(std::trunc((T - B) / H)));
    }
    const long long cells = columns * rows;
    // K and M are the cells around the whole globe, not in the request, so the number of digits
    // depends on the intervals alone. At 5 degrees they are 72 and 36, giving two digits.
    const int K = W > 0 ? static_cast<int>(360 / W) : 0;
    const int M = H > 0 ? static_cast<int>(180 / H) : 0;
    const char* meshFormat = "%01d_%01d";
    const char* dmeshFormat = "d%02d%s%01d%s%01d";
    if (K > 100 || M > 100) {
        meshFormat = "%03d_%03d";
        dmeshFormat = "d%02d%s%03d%s%03d";
    } else if (K > 10 || M > 10) {
        meshFormat = "%02d_%02d";
        dmeshFormat = "d%02d%s%02d%s%02d";
    }
    const int wholeW = static_cast<int>(W);
    ForwardProgress progress(reporter);
    progress.Reset();
    int n = 0;
    for (long long i = 1; i <= columns; ++i) {
        // Computed from the index rather than by repeated adding, so rounding does not build up
        // and neighbouring columns share the same edge value.
        const double x0 = L + (i - 1) * W;
        const double x1 = L + i * W;
        // The small addition keeps a quotient just under a whole number from being cut to the
        // column before. West 135 at 5 degrees gives column 64.
        const int c = static_cast<int>((x0 + 180 + 0.0000001) / W + 1);
        // Truncation goes towards zero and the sign is dropped when printing; the prefix or letter
        // carries it instead.
        const int u = static_cast<int>(std::trunc(x0 / W));
        const int a = static_cast<int>(std::trunc(x0 / W / 5)) * 5;
        const char* lonPrefix = x0 >= 0 ? "p" : "m";
        const char* lonLetter = x0 >= 0 ? "E" : "W";
        for (long long j = 1; j <= rows; ++j) {
            if (reporter.CancelRequested())
                return false;
            double y0 = B + (j - 1) * H;
            double y1 = B + j * H;
            // Rows count southwards from 90, so south 35 at 5 degrees is row 11. MeshCodeToExtent
            // counts its 5-degree rows from 60, so these codes do not read back there to the same
            // cell.
            const int r = static_cast<int>((90.0000001 - y0) / H);
            const int v = static_cast<int>(std::trunc(y0 / H));
            // t and b divide by W, not H, and are used only where W is 1, so they are whole
            // degrees of latitude.
            const int t = static_cast<int>(std::trunc(y0 / W));
            const int b = static_cast<int>(std::trunc(y0 / W / 5)) * 5;
            const char* latPrefix = y0 >= 0 ? "p" : "m";
            const char* latLetter = y0 >= 0 ? "N" : "S";
            // The Mercator projection runs to infinity at the poles. The edges change only after
            // the names are computed, so the names keep the true latitude, while the shape and
            // position fields get 85.
            if (request.mercator) {
                if (y1 == 90)
                    y1 = 85;
                if (y0 == -90)
                    y0 = -85;
            }
            WriteRectangle(output.Shp(), type, x0, y1, x1, y0);
            // IDs start at 0 here, whereas the mesh list starts them at 1.
            DBFWriteIntegerAttribute(output.Dbf(), n, 0, n);
            DBFWriteStringAttribute(output.Dbf(), n, 1, Format(meshFormat, c, r).c_str());
            // Longitude comes first: west 135, south 35 at 5 degrees gives "d05p27p07".
            DBFWriteStringAttribute(output.Dbf(), n, 2,
                                    Format(dmeshFormat, wholeW, lonPrefix, std::abs(u), latPrefix, std::abs(v)).c_str());
            if (alos) {
                // The path names the 5-degree block around the cell, the file the cell itself.
                // West 139, south 35 gives "N035E135_N040E140" and "N035E139".
                DBFWriteStringAttribute(output.Dbf(), n, 3,
                                        Format("%s%03d%s%03d_%s%03d%s%03d", latLetter, std::abs(b), lonLetter,
                                               std::abs(a), latLetter, std::abs(b + 5), lonLetter, std::abs(a + 5))
                                            .c_str());
                DBFWriteStringAttribute(output.Dbf(), n, 4,
                                        Format("%s%03d%s%03d", latLetter, std::abs(t), lonLetter, std::abs(u)).c_str());
            }
            DBFWriteDoubleAttribute(output.Dbf(), n, firstPos, x0);
            DBFWriteDoubleAttribute(output.Dbf(), n, firstPos + 1, x1);
            DBFWriteDoubleAttribute(output.Dbf(), n, firstPos + 2, y1);
            DBFWriteDoubleAttribute(output.Dbf(), n, firstPos + 3, y0);
            // Counted before the progress call, so the last cell reports the full total.
            ++n;
            progress.Set(n, static_cast<double>(cells));
        }
    }
    if (!output.Finish(reporter))
        return false;
    Inform(reporter, kCompletedText);
    return true;
}

} // namespace pointforge
