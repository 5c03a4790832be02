#pragma once
// Fixtures of the sheet job tests: an 8-bit palette sheet of four coloured
// quadrants inside its map frame (made by gdal_translate), sheet list records
// in the index files' column layout, and the independent tools' answers.

#include "platform/system/text_codec.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace sheetwarp_test {

using conversion_test::ToolOutput;

// Palette of the sheets: 0 white (outside the frame), then one colour per
// quadrant; 5 black; from 6 on a ramp for sheets of fine detail.
struct PaletteColour {
    int r, g, b;
};
inline constexpr PaletteColour kPalette[5] = {
    {255, 255, 255}, {220, 0, 0}, {0, 160, 0}, {0, 0, 200}, {240, 200, 0}};
inline constexpr int kMarginIndex = 5; // black in the palette
// Indexes of the frame's quadrants.
inline constexpr int kNorthWest = 1, kNorthEast = 2, kSouthWest = 3, kSouthEast = 4;

// Where the map frame lies in the scan, pixels from the top-left.
struct SheetLayout {
    int width = 400, height = 300;
    int left = 50, top = 40, right = 349, bottom = 259;
    int rightMarginIndex = 0; // what the scan shows right of the frame
    bool ramp = false;        // the frame in diagonal stripes of the ramp instead of quadrants
};

// An 8-bit palette TIFF: white margins, the frame split into four quadrants.
inline void WriteQuadrantSheet(const std::string& path, const SheetLayout& s = SheetLayout{})
{
    const std::string pgm = path + ".pgm";
    {
        std::ofstream out(pgm, std::ios::binary);
        out << "P5\n" << s.width << " " << s.height << "\n255\n";
        const int midX = (s.left + s.right) / 2, midY = (s.top + s.bottom) / 2;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                char v = x > s.right ? static_cast<char>(s.rightMarginIndex) : 0;
                if (x >= s.left && x <= s.right && y >= s.top && y <= s.bottom)
                    v = static_cast<char>(s.ramp ? 6 + (x + 3 * y) % 250
                                                 : y < midY ? (x < midX ? kNorthWest : kNorthEast)
                                                            : (x < midX ? kSouthWest : kSouthEast));
                out.put(v);
            }
    }
    const std::string vrt = path + ".vrt";
    {
        std::ofstream out(vrt);
        out << "<VRTDataset rasterXSize=\"" << s.width << "\" rasterYSize=\"" << s.height << "\">\n"
            << "<VRTRasterBand dataType=\"Byte\" band=\"1\"><ColorInterp>Palette</ColorInterp><ColorTable>\n";
        for (int i = 0; i < 256; ++i) {
            const PaletteColour c = i < 5 ? kPalette[i]
                : i < 6                   ? PaletteColour{0, 0, 0}
                                          : PaletteColour{i, 255 - i, i * 7 % 256};
            out << "<Entry c1=\"" << c.r << "\" c2=\"" << c.g << "\" c3=\"" << c.b << "\" c4=\"255\"/>\n";
        }
        out << "</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"0\">" << pgm
            << "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>\n";
    }
    ToolOutput("gdal_translate", {"-q", "-of", "GTiff", QString::fromStdString(vrt), QString::fromStdString(path)});
    QFile::remove(QString::fromStdString(pgm));
    QFile::remove(QString::fromStdString(vrt));
}

// Degrees, minutes and seconds fields of an angle.
inline void PutDms(std::vector<std::string>& f, int at, double degrees)
{
    const int d = static_cast<int>(degrees);
    const double minutes = (degrees - d) * 60;
    const int m = static_cast<int>(minutes + 1e-9);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", std::max(0.0, (minutes - m) * 60));
    f[at] = std::to_string(d);
    f[at + 1] = std::to_string(m);
    f[at + 2] = seconds;
}

struct SheetRecord {
    std::string number; // "533946": the image is <first four>/<number>.tif
    std::string name;   // UTF-8
    double west, north, east, south; // the map frame, degrees
    SheetLayout layout;
    std::vector<int> flags; // parts 1, 2, 3, 6, 9, 8, 7, 4 when given
};

// One record line of the 1:25,000 / 1:50,000 layouts: corners from column
// `base`, flags from `flagColumn`, the name in `nameColumn`.
inline std::string RecordLine(const SheetRecord& r, int base = 11, int flagColumn = 51, int nameColumn = 1)
{
    std::vector<std::string> f(80);
    f[0] = r.number;
    f[nameColumn] = r.name;
    PutDms(f, base, r.north);
    PutDms(f, base + 3, r.west);
    PutDms(f, base + 6, r.south);
    PutDms(f, base + 9, r.west);
    PutDms(f, base + 12, r.south);
    PutDms(f, base + 15, r.east);
    PutDms(f, base + 18, r.north);
    PutDms(f, base + 21, r.east);
    const SheetLayout& s = r.layout;
    const int corners[8] = {s.left, s.top, s.left, s.bottom, s.right, s.bottom, s.right, s.top};
    for (int i = 0; i < 8; ++i)
        f[base + 32 + i] = std::to_string(corners[i]);
    for (std::size_t i = 0; i < r.flags.size(); ++i)
        f[flagColumn + i] = std::to_string(r.flags[i]);
    std::string line;
    for (std::size_t i = 0; i < f.size(); ++i)
        line += (i ? "," : "") + f[i];
    return line;
}

// A sheet list file in CP932 with a header line.
inline void WriteList(const std::string& path, const std::vector<std::string>& records)
{
    std::ofstream out(path, std::ios::binary);
    out << "header\r\n";
    for (const std::string& r : records)
        out << platform::Utf8ToCp932Lenient(r) << "\r\n";
}

// The pixel values gdallocationinfo reads at a point (-wgs84 or -geoloc).
inline std::vector<int> LocationValues(const std::string& path, const QString& mode, double x, double y)
{
    QStringList arguments{"-valonly"};
    if (!mode.isEmpty())
        arguments << mode;
    arguments << QString::fromStdString(path) << QString::number(x, 'f', 6) << QString::number(y, 'f', 6);
    const QByteArray out = ToolOutput("gdallocationinfo", arguments);
    std::vector<int> values;
    for (const QByteArray& v : out.split('\n'))
        if (!v.trimmed().isEmpty())
            values.push_back(v.trimmed().toInt());
    return values;
}

// Longitude and latitude converted with cs2cs between EPSG codes; the
// result in the target's axis order as cs2cs prints it.
inline std::vector<double> Cs2cs(int from, int to, double first, double second)
{
    const QByteArray out = ToolOutput("cs2cs", {"-f", "%.4f", QString("EPSG:%1").arg(from), QString("EPSG:%1").arg(to)},
                                      {.input = QString("%1 %2\n").arg(first, 0, 'f', 8).arg(second, 0, 'f', 8).toUtf8()});
    const QList<QByteArray> parts = out.simplified().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toDouble()};
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace sheetwarp_test
