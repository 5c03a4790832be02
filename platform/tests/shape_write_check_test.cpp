#include "platform/shape_write_check.h"

#include "platform/handles.h"
#include "platform/testing/test_hooks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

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

} // namespace
