#pragma once
// Fixtures of the Shape-set tests: small point and polygon files written
// directly through shapelib, and the outside tools that judge the results.

#include "platform/testing/tool_run.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace shapefixture {

using platform::testing::ToolOutput;

// A zip of {stored name, file} entries (any names, "../" ones too), made by
// python3's zipfile.
inline void ZipEntries(const QString& zip, const std::vector<std::pair<QString, QString>>& entries)
{
    QStringList args{"-c",
                     "import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                     "for i in range(2, len(sys.argv), 2):\n"
                     "    z.write(sys.argv[i + 1], sys.argv[i])\n"
                     "z.close()\n",
                     zip};
    for (const auto& [name, file] : entries)
        args << name << file;
    ToolOutput("python3", args);
}

struct Field {
    const char* name;
    DBFFieldType type; // FTDate is written as 'D'
    int width;
    int decimals;
};

// `count` points on a diagonal from (base, base), one unit apart, with the
// record number in an integer field "ID" and then `fields` (left empty).
inline void MakePoints(const std::string& path, int count, double base = 0.0,
                       const std::vector<Field>& fields = {}, int shapeType = SHPT_POINT)
{
    SHPHandle shp = SHPCreate(path.c_str(), shapeType);
    DBFHandle dbf = DBFCreate(path.c_str());
    ASSERT_TRUE(shp && dbf) << path;
    DBFAddField(dbf, "ID", FTInteger, 9, 0);
    for (const Field& f : fields) {
        if (f.type == FTDate)
            DBFAddNativeFieldType(dbf, f.name, 'D', 8, 0);
        else
            DBFAddField(dbf, f.name, f.type, f.width, f.decimals);
    }
    for (int i = 0; i < count; ++i) {
        const double x = base + i;
        const double y = base + i;
        SHPObject* object = nullptr;
        if (shapeType == SHPT_POLYGON) {
            const double xs[] = {x, x, x + 0.5, x + 0.5, x};
            const double ys[] = {y, y + 0.5, y + 0.5, y, y};
            object = SHPCreateSimpleObject(shapeType, 5, xs, ys, nullptr);
        } else {
            object = SHPCreateSimpleObject(shapeType, 1, &x, &y, nullptr);
        }
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteIntegerAttribute(dbf, i, 0, i);
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// Cuts a file to its first `bytes` bytes, as a broken copy or a full disk
// leaves it.
inline void CutFile(const std::string& path, std::uintmax_t bytes)
{
    std::filesystem::resize_file(path, bytes);
}

// Cuts the .dbf of the Shape path so that it holds its first `records`
// records whole and `extra` bytes of the next one.
inline void CutTable(const std::string& shapePath, int records, int extra = 0)
{
    const std::string dbfPath = shapePath.substr(0, shapePath.size() - 3) + "dbf";
    DBFHandle dbf = DBFOpen(dbfPath.c_str(), "rb");
    ASSERT_TRUE(dbf) << dbfPath;
    const std::uintmax_t size = static_cast<std::uintmax_t>(dbf->nHeaderLength) +
        static_cast<std::uintmax_t>(records) * static_cast<std::uintmax_t>(dbf->nRecordLength) +
        static_cast<std::uintmax_t>(extra);
    DBFClose(dbf);
    CutFile(dbfPath, size);
}

// Cuts the .shp of the Shape path so that it holds its first `records`
// records whole and `extra` bytes of the next one (the .shx stays whole).
inline void CutShapes(const std::string& shapePath, int records, int extra = 0)
{
    SHPHandle shp = SHPOpen(shapePath.c_str(), "rb");
    ASSERT_TRUE(shp) << shapePath;
    int count = 0;
    SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
    ASSERT_LT(records, count) << shapePath;
    const std::uintmax_t offset = shp->panRecOffset[records];
    SHPClose(shp);
    CutFile(shapePath, offset + static_cast<std::uintmax_t>(extra));
}

// A point file as MakePoints writes it (ID field included) whose record
// `polygonAt` is a small square polygon: a set the Shape writer refuses to
// make, so its bytes are written here.
inline void MakeMixedPoints(const std::string& path, int count, int polygonAt)
{
    MakePoints(path, count);
    std::vector<std::vector<char>> contents;
    auto le32 = [](std::vector<char>& out, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff));
    };
    auto le64 = [](std::vector<char>& out, double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto be32 = [](std::vector<char>& out, std::int32_t v) {
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff));
    };
    for (int i = 0; i < count; ++i) {
        std::vector<char> c;
        const double x = i, y = i;
        if (i == polygonAt) {
            le32(c, SHPT_POLYGON);
            for (double v : {x, y, x + 0.5, y + 0.5})
                le64(c, v);
            le32(c, 1);
            le32(c, 5);
            le32(c, 0);
            const double xs[] = {x, x, x + 0.5, x + 0.5, x};
            const double ys[] = {y, y + 0.5, y + 0.5, y, y};
            for (int p = 0; p < 5; ++p) {
                le64(c, xs[p]);
                le64(c, ys[p]);
            }
        } else {
            le32(c, SHPT_POINT);
            le64(c, x);
            le64(c, y);
        }
        contents.push_back(c);
    }
    auto header = [&](std::vector<char>& out, std::int32_t words) {
        be32(out, 9994);
        for (int i = 0; i < 5; ++i)
            be32(out, 0);
        be32(out, words);
        le32(out, 1000);
        le32(out, SHPT_POINT);
        for (double v : {0.0, 0.0, count - 0.5, count - 0.5, 0.0, 0.0, 0.0, 0.0})
            le64(out, v);
    };
    std::vector<char> shp, shx, body, index;
    std::int32_t offset = 50;
    for (int i = 0; i < count; ++i) {
        const std::int32_t words = static_cast<std::int32_t>(contents[static_cast<std::size_t>(i)].size() / 2);
        be32(index, offset);
        be32(index, words);
        be32(body, i + 1);
        be32(body, words);
        body.insert(body.end(), contents[static_cast<std::size_t>(i)].begin(),
                    contents[static_cast<std::size_t>(i)].end());
        offset += 4 + words;
    }
    header(shp, offset);
    shp.insert(shp.end(), body.begin(), body.end());
    header(shx, 50 + 4 * count);
    shx.insert(shx.end(), index.begin(), index.end());
    const std::string stem = path.substr(0, path.size() - 3);
    std::ofstream(stem + "shp", std::ios::binary | std::ios::trunc).write(shp.data(), static_cast<std::streamsize>(shp.size()));
    std::ofstream(stem + "shx", std::ios::binary | std::ios::trunc).write(shx.data(), static_cast<std::streamsize>(shx.size()));
}

// The shape count and depth in a .qix header, as od prints them.
inline std::vector<long long> QixCountAndDepth(const QString& qixPath)
{
    const QStringList words =
        QString::fromUtf8(ToolOutput("od", {"-A", "d", "-t", "d4", "-j", "8", "-N", "8", qixPath}))
            .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    std::vector<long long> values;
    // The first word is the offset.
    for (int i = 1; i < words.size() && i <= 2; ++i)
        values.push_back(words[i].toLongLong());
    return values;
}

} // namespace shapefixture
