/*
 * Tests two helpers of the converters: the reading of packed degree-minute-second numbers and the
 * search for files by extension. The first is compared with the cs2cs program of PROJ, which must
 * be installed, so the expected degrees come from an independent reader. The second runs on a
 * small folder tree made for the test.
 */
#include "tools/pointforge/pointforge_common.h"

#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

TEST(DmsToDegrees, EqualsCs2csReadingTheSameAngles)
{
    // The number packs degrees, minutes and seconds as DDDMMSS.s: 1394530.5 is 139 + 45/60 +
    // 30.5/3600 = 139.758472222 degrees, and a minus sign stands for west.
    static const struct {
        double dms;
        const char* angle; // as cs2cs reads DMS
    } cases[] = {
        {1394530.5, "139d45'30.5\"E"},
        {0, "0d"},
        {-1394530.5, "139d45'30.5\"W"},
        {1000000, "100d"},
    };
    QProcess cs2cs;
    cs2cs.start("cs2cs", {"-f", "%.9f", "+proj=longlat", "+datum=WGS84", "+to", "+proj=longlat", "+datum=WGS84"});
    ASSERT_TRUE(cs2cs.waitForStarted()) << "cs2cs (proj-bin) is needed";
    for (const auto& c : cases)
        cs2cs.write(QByteArray(c.angle) + " 0\n");
    // cs2cs reads until its input ends, so without this it would keep waiting and waitForFinished
    // would time out.
    cs2cs.closeWriteChannel();
    ASSERT_TRUE(cs2cs.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(cs2cs.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Answers are matched to cases by position, so a missing line must stop the test before
    // lines[i] is read.
    ASSERT_EQ(lines.size(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].angle);
        EXPECT_NEAR(pointforge::DmsToDegrees(cases[i].dms), lines[i].split('\t')[0].toDouble(), 1e-9);
    }
}

TEST(CollectFilesByExtension, FindsAnyCaseAtAnyDepthNumberedPerFolder)
{
    QTemporaryDir dir;
    for (const char* name : {"a.csv", "B.CSV", "c.txt", "sub/d.Csv", "sub/deeper/e.csv", "sub/f.csv"}) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::vector<pointforge::FilePathEntry> list;
    pointforge::CollectFilesByExtension(dir.path().toStdString() + "/*.*", "csv", list);
    std::map<std::string, int> found;
    for (const auto& entry : list)
        found[entry.path.substr(dir.path().size() + 1)] = entry.number;
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found.count("c.txt"), 0u);
    EXPECT_EQ(found.at("sub/deeper/e.csv"), 0);
    // Each folder numbers its own matches from 0.
    std::vector<int> top{found.at("a.csv"), found.at("B.CSV")};
    // The order in which a folder lists its files is not fixed, so only the set of numbers is
    // compared.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<int>{0, 1}));
    std::vector<int> sub{found.at("sub/d.Csv"), found.at("sub/f.csv")};
    std::sort(sub.begin(), sub.end());
    EXPECT_EQ(sub, (std::vector<int>{0, 1}));
}
