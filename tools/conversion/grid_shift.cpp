/*
 * Loads corrections by mesh code into a table and turns them into shifts of latitude and
 * longitude. The two readers append to one process-wide table and sort it, and the binary search
 * in FindCorrection depends on that order. A shift goes through InterpolateGridShift, which finds
 * the mesh of the point and its three neighbours, looks up their corrections and blends them. A
 * reader must have filled the table first; a load on top of an older one mixes both unless
 * ClearGridParameters runs between them.
 */
#include "tools/conversion/grid_shift.h"

#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>
#include <vector>

namespace conversion {
namespace {

constexpr int kHeaderLineLimit = 17;
// 12" south and 12" east: about the Tokyo to JGD2000 shift, used as the
// first guess of the inverse for every grid file.
constexpr double kInverseProbe = 1.0 / 300.0;

std::vector<GridShiftRecord>& GridTable()
{
    static std::vector<GridShiftRecord> table;
    return table;
}

// One line without its line end; false at the end of the file. A last line
// without a line end still counts.
bool ReadLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    // The files are opened in binary mode, so a CR LF line end leaves its CR here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool IsHeaderLine(std::string_view line)
{
    return line.find("MeshCode") != std::string_view::npos &&
           line.find("dB(sec)") != std::string_view::npos &&
           line.find("dL(sec)") != std::string_view::npos;
}

// The columns of a record are 9 characters from a fixed offset; a short line
// gives 0 for what it lacks.
std::string_view Column(std::string_view line, std::size_t offset)
{
    // substr throws for an offset past the end, so short lines are caught first.
    if (line.size() <= offset)
        return {};
    return line.substr(offset, 9);
}

GridShiftRecord ParseRecord(std::string_view line)
{
    return {platform::LeadingInteger(line), platform::LeadingDecimal(Column(line, 9)),
            platform::LeadingDecimal(Column(line, 19))};
}

bool FindCorrection(const std::vector<GridShiftRecord>& table, int code, double& dB, double& dL)
{
    // The empty test must come first, since front and back need a row.
    if (table.empty() || code < table.front().meshCode || code > table.back().meshCode)
        return false;
    const auto it = std::lower_bound(
        table.begin(), table.end(), code,
        [](const GridShiftRecord& r, int c) { return r.meshCode < c; });
    if (it == table.end() || it->meshCode != code)
        return false;
    dB = it->dB;
    dL = it->dL;
    return true;
}

} // namespace

int ReadGridParameterFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    std::string line;
    bool header = false;
    for (int n = 1; n <= kHeaderLineLimit && ReadLine(in, line); ++n) {
        if (IsHeaderLine(line)) {
            header = true;
            break;
        }
    }
    if (!header)
        return -1;

    std::vector<GridShiftRecord>& table = GridTable();
    // No row is refused: even an empty line adds a record and counts in the result. Rows of an
    // earlier load stand before the new ones, so they win for a code found in both.
    while (ReadLine(in, line))
        table.push_back(ParseRecord(line));
    // Stable, so that of rows with one code the first in the file is found.
    std::stable_sort(table.begin(), table.end(),
                     [](const GridShiftRecord& a, const GridShiftRecord& b) {
                         return a.meshCode < b.meshCode;
                     });
    return static_cast<int>(table.size());
}

int ReadGridParameterFileAfterTwoLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    std::string line;
    // A file that ends within these two lines gives 0 and adds nothing.
    for (int n = 0; n < 2; ++n)
        if (!ReadLine(in, line))
            return 0;
    std::vector<GridShiftRecord>& table = GridTable();
    while (ReadLine(in, line))
        table.push_back(ParseRecord(line));
    std::stable_sort(table.begin(), table.end(),
                     [](const GridShiftRecord& a, const GridShiftRecord& b) {
                         return a.meshCode < b.meshCode;
                     });
    return static_cast<int>(table.size());
}

void ClearGridParameters()
{
    // The swap also gives the memory back, which clear() need not do.
    std::vector<GridShiftRecord>().swap(GridTable());
}

bool ReadFirstLine(const std::string& path, std::string& title)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !ReadLine(in, line))
        return false;
    std::string utf8;
    if (!platform::Cp932ToUtf8(line, utf8))
        return false;
    title = std::move(utf8);
    return true;
}

bool ComputeMeshCode(double lat, double lon, int& code, double& fy, double& fx)
{
    // Keeps the conversions to int defined; no such point has a mesh.
    if (!(std::fabs(lat) <= 90 && std::fabs(lon) <= 360))
        return false;
    // Takes the code apart from coarse to fine: p and lc are two digits each, r and s count
    // eighths of that cell, t and u tenths of those. For 36.104, 140.087: p = 54, r = 1, t = 2, lc
    // = 40, s = 0, u = 6, so the code is 54401026 with fy = 0.48 and fx = 0.96.
    int p = static_cast<int>(lat * 1.5);
    int r = static_cast<int>((lat * 1.5 - p) * 8);
    // The 1e-11 keeps a point on a mesh edge from losing a digit to rounding: 36.1 gives t = 2
    // even if the product lands just under 2. It can also lift a digit to 10, which the carries
    // below pass upwards.
    int t = static_cast<int>((lat * 12 - 8 * p - r) * 10 + 1e-11);
    const int whole = static_cast<int>(lon);
    int lc = whole - 100;
    int s = static_cast<int>((lon - whole) * 8);
    int u = static_cast<int>(((lon - whole) * 8 - s) * 10 + 1e-11);
    if (t == 10) {
        t = 0;
        if (++r == 8) {
            r = 0;
            ++p;
        }
    }
    if (u == 10) {
        u = 0;
        if (++s == 8) {
            s = 0;
            ++lc;
        }
    }
    if (r < 0 || r > 7 || s < 0 || s > 7 || t < 0 || t > 9 || u < 0 || u > 9)
        return false;
    fy = lat * 120 - 80 * p - 10 * r - t;
    fx = (lon - (lc + 100)) * 80 - 10 * s - u;
    code = p * 1000000 + lc * 10000 + r * 1000 + s * 100 + t * 10 + u;
    return true;
}

bool GetNeighbourMeshCodes(int code, int& east, int& north, int& northEast)
{
    if (code < 10000000 || code > 99999999)
        return false;
    const int first = code / 10000;
    const int p = first / 100;
    const int lc = first % 100;
    const int r = code / 1000 % 10;
    const int s = code / 100 % 10;
    const int t = code / 10 % 10;
    const int u = code % 10;

    // A step past 9 carries into the eighths, and one past 7 into the leading pair: 54407799 has
    // 54417090 to its east, 55400709 to its north and 55410000 to its north-east.
    int eu = u + 1, es = s, elc = lc;
    if (u == 9) {
        eu = 0;
        es = s + 1;
        if (s == 7) {
            es = 0;
            elc = lc + 1;
        }
    }
    int nt = t + 1, nr = r, np = p;
    if (t == 9) {
        nt = 0;
        nr = r + 1;
        if (r == 7) {
            nr = 0;
            np = p + 1;
        }
    }
    const auto make = [](int p, int lc, int r, int s, int t, int u) {
        return p * 1000000 + lc * 10000 + r * 1000 + s * 100 + t * 10 + u;
    };
    east = make(p, elc, r, es, t, eu);
    north = make(np, lc, nr, s, nt, u);
    northEast = make(np, elc, nr, es, nt, eu);
    return true;
}

bool BilinearInterpolate(double a, double b, double c, double d, double fx, double fy, double& v)
{
    // Corners 10, 12, 14 and 20 with fx = 0.5 and fy = 0.25 give 10 + 1 + 1 + 0.5 = 12.5.
    v = a + (b - a) * fx + (c - a) * fy + (d - b - c + a) * fx * fy;
    return true;
}

bool InterpolateGridShift(double lat, double lon, double& dB, double& dL)
{
    // Written as a negation so that NaN is refused too.
    if (!(lat >= 20 && lat <= 46 && lon >= 120 && lon <= 154))
        return false;
    int code = 0;
    double fy = 0.0;
    double fx = 0.0;
    if (!ComputeMeshCode(lat, lon, code, fy, fx))
        return false;
    int codes[4] = {code, 0, 0, 0};
    if (!GetNeighbourMeshCodes(code, codes[1], codes[2], codes[3]))
        return false;
    const std::vector<GridShiftRecord>& table = GridTable();
    double b[4];
    double l[4];
    // All four corners must be found before an output is written, so a miss leaves both untouched.
    for (int i = 0; i < 4; ++i) {
        if (!FindCorrection(table, codes[i], b[i], l[i]))
            return false;
    }
    BilinearInterpolate(b[0], b[1], b[2], b[3], fx, fy, dB);
    BilinearInterpolate(l[0], l[1], l[2], l[3], fx, fy, dL);
    return true;
}

bool ShiftDatumForward(double lat, double lon, double& lat2, double& lon2)
{
    double dB = 0.0;
    double dL = 0.0;
    if (!InterpolateGridShift(lat, lon, dB, dL))
        return false;
    lat2 = lat + dB / 3600;
    lon2 = lon + dL / 3600;
    return true;
}

bool ShiftDatumInverse(double lat, double lon, double& lat2, double& lon2)
{
    double dB1 = 0.0;
    double dL1 = 0.0;
    // The grid is keyed by the position before the shift, which is unknown here. The first look-up
    // uses a guess 12" away, the second the point moved back by the correction found there, and
    // that second correction is the one applied. Both positions need a value, so a point near the
    // edge can fail here although the forward shift works.
    if (!InterpolateGridShift(lat - kInverseProbe, lon + kInverseProbe, dB1, dL1))
        return false;
    double dB2 = 0.0;
    double dL2 = 0.0;
    if (!InterpolateGridShift(lat - dB1 / 3600, lon - dL1 / 3600, dB2, dL2))
        return false;
    lat2 = lat - dB2 / 3600;
    lon2 = lon - dL2 / 3600;
    return true;
}

QString GridFileErrorText(const std::string& path)
{
    const QFileInfo file(QString::fromStdString(path));
    return QString::fromUtf8(kGridParameterFileError) + QStringLiteral("\nファイル：") + file.fileName() +
           QStringLiteral("\nフォルダー：") + QDir::toNativeSeparators(file.absolutePath());
}

} // namespace conversion
