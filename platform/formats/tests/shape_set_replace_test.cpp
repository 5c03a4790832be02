/*
 * Checks that replacing a shapefile set happens completely or not at all. The tests put the new
 * set, the old set and the place for files moved aside into three temporary folders, run the
 * replacement and compare snapshots of the folders. Obstacles are made with folders standing where
 * a file would have to go. The contents written to the files name their origin, so a snapshot
 * shows which set a file came from.
 */
#include "platform/formats/shape_set_replace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <string>

namespace {

// The files of a folder with their contents; a folder reads as "<folder>".
QMap<QString, QByteArray> Contents(const QString& folder)
{
    // Keyed by file name, so two snapshots compare equal whatever order the folder was listed in.
    QMap<QString, QByteArray> contents;
    // Hidden entries are included, so a leftover hidden file would show up as a difference.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        if (entry.isDir())
            contents[entry.fileName()] = "<folder>";
        else if (file.open(QIODevice::ReadOnly))
            contents[entry.fileName()] = file.readAll();
    }
    return contents;
}

void Write(const QString& path, const QByteArray& data)
{
    // The file is closed when the function returns, so the data is complete before the replacement
    // starts.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// The sets are files of a few bytes: the replacement moves files, it reads none.
TEST(ReplaceShapeSet, TheOldSetStaysWholeUnlessTheNewOneMovesInWhole)
{
    // The first two rows succeed with and without a .cpg; the third lacks the .dbf the set needs;
    // in the fourth the new set is complete but an old file cannot be moved away.
    static const struct {
        const char* name;
        QStringList newFiles;
        const char* blockedAside; // a folder in the aside place of that old file
        bool replaced;
    } cases[] = {
        {"replaced_and_the_stale_index_goes", {"new.shp", "new.shx", "new.dbf", "new.cpg"}, nullptr, true},
        {"replaced_without_a_code_page", {"new.shp", "new.shx", "new.dbf"}, nullptr, true},
        {"new_set_without_its_table", {"new.shp", "new.shx"}, nullptr, false},
        {"an_old_file_cannot_go_aside", {"new.shp", "new.shx", "new.dbf"}, "old.dbf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work, target, aside;
        for (const QString& name : c.newFiles)
            Write(work.filePath(name), "new " + name.toUtf8());
        // The old set also has a .qix and a .prj, which no row's new set brings along. They show
        // what becomes of files without a successor.
        for (const char* name : {"set.shp", "set.shx", "set.dbf", "set.cpg", "set.qix", "set.prj"})
            Write(target.filePath(name), QByteArray("old ") + name);
        if (c.blockedAside) {
            // The folder is given a subfolder because an empty one might be replaced or removed on
            // the way; one with contents cannot be overwritten by moving a file onto it.
            ASSERT_TRUE(QDir(aside.path()).mkpath(QString(c.blockedAside) + "/inside"));
        }
        const QMap<QString, QByteArray> before = Contents(target.path());

        const bool replaced = platform::ReplaceShapeSet(work.filePath("new").toStdString(),
                                                        target.filePath("set").toStdString(), aside);
        EXPECT_EQ(replaced, c.replaced);
        if (!c.replaced) {
            // Names and contents must match the earlier snapshot, so files already moved when the
            // obstacle was met have to be back in place.
            EXPECT_EQ(Contents(target.path()), before);
            continue;
        }
        // Only the .prj survives from the old set. The old .qix has to go because it indexes the
        // old shapes, and in the second row the old .cpg goes as well, since it would describe the
        // wrong table.
        QMap<QString, QByteArray> expected {{"set.prj", "old set.prj"}};
        // Takes the part after the first dot: new.cpg is expected as set.cpg with the contents
        // "new new.cpg".
        for (const QString& name : c.newFiles)
            expected["set." + name.section('.', 1)] = "new " + name.toUtf8();
        EXPECT_EQ(Contents(target.path()), expected);
    }
}

// A folder at one of the target's names stops the replacement before
// anything moves: it is no file of the set.
TEST(ReplaceShapeSet, AFolderAtATargetNameMovesNothing)
{
    // Covers two names the old set uses and two it does not, .cpg and .qix, which have to be
    // looked at even so.
    for (const char* folder : {"set.shp", "set.dbf", "set.cpg", "set.qix"}) {
        SCOPED_TRACE(folder);
        QTemporaryDir work, target, aside;
        for (const char* name : {"new.shp", "new.shx", "new.dbf"})
            Write(work.filePath(name), name);
        for (const char* name : {"set.shp", "set.shx", "set.dbf"})
            Write(target.filePath(name), QByteArray("old ") + name);
        // Clears the way for the folder, since none can be made where a file stands. For set.cpg
        // and set.qix there is nothing to remove and the call has no effect.
        QFile::remove(target.filePath(folder));
        ASSERT_TRUE(QDir(target.path()).mkpath(QString(folder) + "/inside"));
        const QMap<QString, QByteArray> before = Contents(target.path());
        const QMap<QString, QByteArray> fresh = Contents(work.path());

        EXPECT_FALSE(
            platform::ReplaceShapeSet(work.filePath("new").toStdString(), target.filePath("set").toStdString(), aside));
        EXPECT_EQ(Contents(target.path()), before);
        // A snapshot shows a folder only as a marker, so what is inside it has to be checked
        // separately.
        EXPECT_TRUE(QDir(target.filePath(QString(folder) + "/inside")).exists());
        // Stricter than the table above, which does not look at the new set after a failure: here
        // its files must not have left their folder.
        EXPECT_EQ(Contents(work.path()), fresh) << "the new set stays where it was";
    }
}

} // namespace
