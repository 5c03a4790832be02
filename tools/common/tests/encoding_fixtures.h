#pragma once
// Fixtures of the encoding tests: polygon Shape sets whose table is CP932
// (language byte 0x13, no .cpg, as the Windows users' files are) or UTF-8
// (with a .cpg "UTF-8", as GDAL writes them), made through shapelib from
// UTF-8 texts; and ogrinfo's reading of a table, which decodes by the .cpg
// or the language byte, to judge what a tool wrote.

#include "tools/common/tests/shape_fixtures.h"

#include "platform/system/text_codec.h"

#include <QDir>
#include <QFile>

#include <map>

namespace encodingfixture {

enum class Encoding { Cp932, Utf8 };

inline std::string Bytes(Encoding encoding, const std::string& utf8)
{
    if (encoding == Encoding::Utf8)
        return utf8;
    std::string cp932;
    EXPECT_TRUE(platform::Utf8ToCp932(utf8, cp932)) << utf8;
    return cp932;
}

struct TableField {
    std::string name; // UTF-8
    DBFFieldType type = FTString;
    int width = 20;
};

// One square per row, row r at (x0 + r * step, y0) with side `size`; each
// value UTF-8 (an integer field's value as its digits).
inline std::string WriteSquares(const QDir& dir, const QString& name, Encoding encoding,
                                const std::vector<TableField>& fields,
                                const std::vector<std::vector<std::string>>& rows, double size = 1.0, double step = 2.0,
                                double x0 = 0.0, double y0 = 0.0)
{
    const std::string path = dir.filePath(name + ".shp").toStdString();
    SHPHandle shp = SHPCreate(path.c_str(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreateEx(path.c_str(), encoding == Encoding::Utf8 ? "UTF-8" : "LDID/19");
    EXPECT_TRUE(shp && dbf);
    for (const TableField& field : fields)
        DBFAddField(dbf, Bytes(encoding, field.name).c_str(), field.type, field.width, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double x = x0 + static_cast<double>(r) * step;
        double xs[] = {x, x, x + size, x + size, x};
        double ys[] = {y0, y0 + size, y0 + size, y0, y0};
        SHPObject* object = SHPCreateSimpleObject(SHPT_POLYGON, 5, xs, ys, nullptr);
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const std::string& value = rows[r][f];
            if (fields[f].type == FTInteger)
                DBFWriteIntegerAttribute(dbf, static_cast<int>(r), static_cast<int>(f), std::stoi(value));
            else
                DBFWriteStringAttribute(dbf, static_cast<int>(r), static_cast<int>(f),
                                        Bytes(encoding, value).c_str());
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
    return path;
}

using Row = std::map<std::string, std::string>;

// The features of the file's layer as ogrinfo shows them: field name to value text.
inline std::vector<Row> OgrRows(const std::string& path)
{
    const QString out = QString::fromUtf8(
        shapefixture::ToolOutput("ogrinfo", {"-ro", "-al", "-q", "-nogeomtype", QString::fromStdString(path)}));
    std::vector<Row> rows;
    static const QRegularExpression feature("^OGRFeature\\(");
    static const QRegularExpression value("^\\s+(\\S+) \\(\\w+\\) = (.*)$");
    for (const QString& line : out.split('\n')) {
        if (feature.match(line).hasMatch())
            rows.emplace_back();
        else if (const auto m = value.match(line); m.hasMatch() && !rows.empty())
            rows.back()[m.captured(1).toStdString()] = m.captured(2).toStdString();
    }
    return rows;
}

// The .cpg beside the set, empty when there is none.
inline std::string CodePageFile(const std::string& path)
{
    QFile file(QString::fromStdString(path.substr(0, path.size() - 3) + "cpg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
}

// The language byte of the table's header.
inline int LanguageByte(const std::string& path)
{
    QFile file(QString::fromStdString(path.substr(0, path.size() - 3) + "dbf"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(32);
    return head.size() == 32 ? static_cast<unsigned char>(head[29]) : -1;
}

} // namespace encodingfixture
