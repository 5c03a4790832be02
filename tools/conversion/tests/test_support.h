#pragma once
// Helpers of the conversion tests: byte files, synthetic grid parameter files
// in the published layout, and the independent cs2cs checker.

#include "tools/conversion/grid_shift.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace conversion_test {

// printf and strtod as references need the C numeric locale; the test
// application has set the user's.
class CNumericLocale {
public:
    CNumericLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) { std::setlocale(LC_NUMERIC, "C"); }
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    std::string saved_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct GridRow {
    int meshCode;
    double dB;
    double dL;
};

// One record line as the agency's files lay it out: the code in columns 1-8,
// dB right-aligned in 9-18, dL in 19-28.
inline std::string GridRecordLine(const GridRow& row)
{
    CNumericLocale cLocale;
    char line[64];
    std::snprintf(line, sizeof line, "%8d%10.5f%10.5f", row.meshCode, row.dB, row.dL);
    return line;
}

inline constexpr const char* kGridHeader = "MeshCode   dB(sec)   dL(sec)";

// titleLines lines before the header (the first one the title), then rows.
inline std::string GridFileText(int titleLines, const std::vector<GridRow>& rows)
{
    std::string text;
    for (int i = 0; i < titleLines; ++i)
        text += i == 0 ? "JGD2000 grid test Ver.1.0.0\r\n" : "note line " + std::to_string(i) + "\r\n";
    text += std::string(kGridHeader) + "\r\n";
    for (const GridRow& row : rows)
        text += GridRecordLine(row) + "\r\n";
    return text;
}

// The mesh of the point 36°06'13.58925", 140°05'16.27815" (south-west corner
// 36°06'00", 140°05'15") and its east, north and north-east neighbours.
inline constexpr int kMesh = 54401027;
inline constexpr int kMeshEast = 54401028;
inline constexpr int kMeshNorth = 54401037;
inline constexpr int kMeshNorthEast = 54401038;

// Four meshes with the constant corrections +12" / -12", about the Tokyo
// to JGD2000 shift, so a point of kMesh round-trips exactly.
inline std::vector<GridRow> ConstantBlock(double dB = 12.0, double dL = -12.0)
{
    return {{kMesh, dB, dL}, {kMeshEast, dB, dL}, {kMeshNorth, dB, dL}, {kMeshNorthEast, dB, dL}};
}

// The constant grid around 36°06', 140°05' (ConstantBlock) is the process's
// grid table while the keeper lives.
class GridTable {
public:
    explicit GridTable(const std::string& path)
    {
        WriteBytes(path, GridFileText(1, ConstantBlock()));
        conversion::ClearGridParameters();
        EXPECT_EQ(conversion::ReadGridParameterFile(path), 4);
    }
    ~GridTable() { conversion::ClearGridParameters(); }
    GridTable(const GridTable&) = delete;
    GridTable& operator=(const GridTable&) = delete;
};

// "a b" with ten decimals, as cs2cs reads its input.
inline std::string PointLine(double a, double b)
{
    CNumericLocale cLocale;
    char line[96];
    std::snprintf(line, sizeof line, "%.10f %.10f", a, b);
    return line;
}

// Runs cs2cs with the arguments over the input lines; each output line
// split into numbers. Fails the test when cs2cs (proj-bin) is not there.
inline std::vector<std::vector<double>> RunCs2cs(const QStringList& arguments,
                                                 const std::vector<std::string>& lines)
{
    QProcess process;
    process.start("cs2cs", arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cs2cs is needed for this test (Debian package proj-bin)";
        return {};
    }
    std::string input;
    for (const std::string& line : lines)
        input += line + "\n";
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    process.waitForFinished(30000);
    std::istringstream out(process.readAllStandardOutput().toStdString());
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream fields(line);
        std::vector<double> values;
        std::string field;
        while (fields >> field) {
            double value = 0.0;
            std::from_chars(field.data(), field.data() + field.size(), value);
            values.push_back(value);
        }
        rows.push_back(values);
    }
    if (rows.size() != lines.size())
        ADD_FAILURE() << "cs2cs gave " << rows.size() << " lines for " << lines.size() << ": "
                      << process.readAllStandardError().toStdString();
    return rows;
}

} // namespace conversion_test
