#include "viewer/layer/mesh_shape_writer.h"

#include "viewer/canvas/tests/independent_tools.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// `count` squares in a row, written over whatever set is at `target`.
bool WriteSquares(const QString& target, int count)
{
    MeshShapeWriter writer(target.toStdString(), FieldOrder::CodeThenNumber, "MeshNo");
    bool written = writer.Begin();
    for (int i = 0; written && i < count; ++i)
        written = writer.Add(i, 10, i + 1, 0, "m" + std::to_string(i), i);
    return written && writer.Finish();
}

// What the folder holds, in name order.
std::string Entries(const QTemporaryDir& folder)
{
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// The new set fails to move in over an old one: a folder stands where one
// of the set's files goes, which no save may take away. Every old file comes
// back as it was, and the save says it failed.
TEST(MeshShapeWriter, ASetThatCannotMoveInPutsTheOldFilesBack)
{
    static const struct {
        const char* name;
        const char* folder; // in the place of that file of the old set
    } cases[] = {
        {"table_name_taken_by_a_folder", "grid.dbf"},
        {"code_page_name_taken_by_a_folder", "grid.cpg"},
        {"index_name_taken_by_a_folder", "grid.qix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = folder.filePath("grid.shp");
        ASSERT_TRUE(WriteSquares(target, 2));
        QFile::remove(folder.filePath(c.folder));
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString(c.folder) + "/inside"));
        QMap<QString, QByteArray> before;
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            before[name] = file.readAll();
        }
        ASSERT_GE(before.size(), 2);

        EXPECT_FALSE(WriteSquares(target, 8));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile file(folder.filePath(it.key()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString() << " is gone";
            EXPECT_EQ(file.readAll(), it.value()) << it.key().toStdString();
        }
        EXPECT_TRUE(QDir(folder.filePath(QString(c.folder) + "/inside")).exists());
        QStringList kept = before.keys();
        kept << c.folder;
        kept.sort();
        EXPECT_EQ(Entries(folder), kept.join(' ').toStdString()) << "no new file and no aside folder stays";

        // Without the folder the same save replaces the whole set.
        ASSERT_TRUE(QDir(folder.filePath(c.folder)).removeRecursively());
        EXPECT_TRUE(WriteSquares(target, 8));
        bool ok = false;
        QString error;
        const QString summary = testtools::RunCapture("ogrinfo", {"-al", "-so", target}, &ok, &error);
        ASSERT_TRUE(ok) << error.toStdString();
        EXPECT_TRUE(summary.contains("Feature Count: 8")) << summary.toStdString();
        EXPECT_EQ(Entries(folder), "grid.dbf grid.shp grid.shx");
    }
}

// An old set's code page and index belong to the old table and records: a
// new set without them must not inherit them.
TEST(MeshShapeWriter, TheOldCodePageAndIndexGoWithTheOldSet)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("grid.shp");
    ASSERT_TRUE(WriteSquares(target, 2));
    for (const char* name : {"grid.cpg", "grid.qix"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    EXPECT_TRUE(WriteSquares(target, 3));
    EXPECT_EQ(Entries(folder), "grid.dbf grid.shp grid.shx");
}

} // namespace
