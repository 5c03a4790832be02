#include "platform/formats/shape_write_check.h"

#include "platform/system/handles.h"
#include "platform/testing/test_hooks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A point set of `count` records with one text field of 200 bytes, written
// through the check's hooks and closed; whether the check saw a failure.
bool WriteSet(const std::string& base, int count, bool& created)
{
    platform::ShapeWriteCheck check;
    platform::ShpKeeper shp(SHPCreateLL((base + ".shp").c_str(), SHPT_POINT, check.Hooks()));
    platform::DbfKeeper dbf(DBFCreateLL((base + ".dbf").c_str(), "LDID/19", check.Hooks()));
    created = shp && dbf;
    if (!created)
        return check.Failed();
    DBFAddField(dbf.get(), "NAME", FTString, 200, 0);
    for (int i = 0; i < count; ++i) {
        double x = i, y = i;
        platform::ShpObjectKeeper point(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr));
        SHPWriteObject(shp.get(), -1, point.get());
        DBFWriteStringAttribute(dbf.get(), i, 0, "x");
    }
    EXPECT_FALSE(check.Failed()) << "nothing has failed before the close";
    shp.reset();
    dbf.reset();
    return check.Failed();
}

TEST(ShapeWriteCheck, SeesTheWritesShapelibMakesWhileClosing)
{
    QTemporaryDir dir;
    bool created = false;
    EXPECT_FALSE(WriteSet(dir.filePath("whole").toStdString(), 3, created));
    EXPECT_TRUE(created);
    EXPECT_FALSE(WriteSet(dir.filePath("empty").toStdString(), 0, created)) << "a table without records";

    // The shapes (128 bytes), the index and the table's header fit; its one
    // record of 201 bytes, written only by DBFClose, does not.
    bool failed = false;
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(
        150, [&] { failed = WriteSet(dir.filePath("cut").toStdString(), 1, created); }));
    EXPECT_TRUE(created);
    EXPECT_TRUE(failed);
}

// The same file operations through a check's hooks and through shapelib's
// plain ones: every read and tell answers alike and the files end equal,
// with writes that extend the file, overwrite the pending ones, go back
// before them, read them back and pass the buffer's size.
TEST(ShapeWriteCheck, BufferedFileActsAsAPlainOne)
{
    QTemporaryDir dir;
    platform::ShapeWriteCheck check;
    SAHooks plain;
    SASetupDefaultHooks(&plain);
    const std::string checkedPath = dir.filePath("checked").toStdString();
    const std::string plainPath = dir.filePath("plain").toStdString();
    SAHooks* checked = check.Hooks();
    SAFile a = checked->FOpen(checkedPath.c_str(), "wb+");
    SAFile b = plain.FOpen(plainPath.c_str(), "wb+");
    ASSERT_TRUE(a && b);

    std::mt19937 random(85);
    std::vector<char> block(200000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(random());
    SAOffset reach = 0; // the furthest position so far
    for (int step = 0; step < 4000; ++step) {
        const int what = static_cast<int>(random() % 10);
        const SAOffset at = random() % (reach + 100);
        // Mostly record sized, now and then more than the buffer holds.
        const SAOffset bytes = random() % 20 == 0 ? 70000 + random() % 100000 : 1 + random() % 300;
        const SAOffset from = random() % (block.size() - bytes);
        SCOPED_TRACE("step " + std::to_string(step));
        // A stdio stream needs a seek between writing and reading.
        plain.FSeek(b, plain.FTell(b), SEEK_SET);
        if (what < 4) {
            ASSERT_EQ(checked->FSeek(a, at, SEEK_SET), plain.FSeek(b, at, SEEK_SET));
        } else if (what == 4) {
            ASSERT_EQ(checked->FSeek(a, 0, SEEK_END), plain.FSeek(b, 0, SEEK_END));
        } else if (what < 8) {
            ASSERT_EQ(checked->FWrite(block.data() + from, 1, bytes, a), plain.FWrite(block.data() + from, 1, bytes, b));
        } else if (what == 8) {
            std::vector<char> x(bytes, 'z'), y(bytes, 'z');
            ASSERT_EQ(checked->FRead(x.data(), 1, bytes, a), plain.FRead(y.data(), 1, bytes, b));
            ASSERT_TRUE(x == y) << "the bytes read";
        } else {
            ASSERT_EQ(checked->FFlush(a), plain.FFlush(b));
        }
        ASSERT_EQ(checked->FTell(a), plain.FTell(b));
        reach = std::max(reach, plain.FTell(b));
    }
    EXPECT_EQ(checked->FClose(a), 0);
    plain.FClose(b);
    EXPECT_FALSE(check.Failed());
    QFile one(QString::fromStdString(checkedPath)), two(QString::fromStdString(plainPath));
    ASSERT_TRUE(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
    EXPECT_EQ(one.readAll(), two.readAll());
}

} // namespace
