#pragma once
// Fixtures of the Shape-set tests: small point and polygon files written
// directly through shapelib, and the outside tools that judge the results.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <string>
#include <vector>

namespace shapefixture {

// Standard output of a tool run to its end with exit code 0; empty with a
// test failure otherwise.
inline QByteArray RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << program.toStdString() << " cannot be started (is it installed?)";
        return {};
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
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

// The shape count and depth in a .qix header, as od prints them.
inline std::vector<long long> QixCountAndDepth(const QString& qixPath)
{
    const QStringList words =
        QString::fromUtf8(RunTool("od", {"-A", "d", "-t", "d4", "-j", "8", "-N", "8", qixPath}))
            .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    std::vector<long long> values;
    // The first word is the offset.
    for (int i = 1; i < words.size() && i <= 2; ++i)
        values.push_back(words[i].toLongLong());
    return values;
}

} // namespace shapefixture
