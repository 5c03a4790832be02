#include "platform/shape_index.h"

#include "platform/handles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

TEST(ShapeSiblingPath, FindsTheSiblingInAnyCaseAndNamesNewOnes)
{
    static const struct {
        const char* name;
        std::vector<const char*> present;
        const char* shp;
        platform::SiblingCase newCase;
        const char* expected;
    } cases[] = {
        {"lower_exists", {"m.dbf"}, "m.SHP", platform::SiblingCase::AsPath, "m.dbf"},
        {"upper_exists", {"m.DBF"}, "m.shp", platform::SiblingCase::Lower, "m.DBF"},
        {"mixed_exists", {"m.Dbf"}, "m.shp", platform::SiblingCase::Lower, "m.Dbf"},
        {"own_case_first", {"m.dbf", "m.DBF"}, "m.SHP", platform::SiblingCase::AsPath, "m.DBF"},
        {"new_lower", {}, "m.SHP", platform::SiblingCase::Lower, "m.dbf"},
        {"new_as_path", {}, "m.SHP", platform::SiblingCase::AsPath, "m.DBF"},
        {"other_stem_ignored", {"M.dbf"}, "m.shp", platform::SiblingCase::Lower, "m.dbf"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        for (const char* name : c.present)
            Touch(root / name);
        EXPECT_EQ(platform::ShapeSiblingPath((root / c.shp).string(), "dbf", c.newCase), (root / c.expected).string())
            << c.name;
    }
}

TEST(WriteShapeIndex, RefusesWhenTheIndexCannotBeWrittenAndLeavesNothing)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string shp = (root / "p.shp").string();
    {
        platform::ShpKeeper out(SHPCreate(shp.c_str(), SHPT_POINT));
        ASSERT_TRUE(out);
        for (int i = 0; i < 30; ++i) {
            const double x = i;
            platform::ShpObjectKeeper point(SHPCreateSimpleObject(SHPT_POINT, 1, &x, &x, nullptr));
            SHPWriteObject(out.get(), -1, point.get());
        }
    }
    platform::ShpKeeper in(SHPOpen(shp.c_str(), "rb"));
    ASSERT_TRUE(in);
    fs::create_directory(root / "p.qix");
    EXPECT_FALSE(platform::WriteShapeIndex(in.get(), (root / "p.qix").string()));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3) << "no temporary file is left";

    ASSERT_TRUE(platform::WriteShapeIndex(in.get(), (root / "q.qix").string()));
    platform::QixKeeper tree(SHPOpenDiskTree((root / "q.qix").string().c_str(), nullptr));
    EXPECT_TRUE(tree);
    EXPECT_FALSE(platform::WriteShapeIndex(nullptr, (root / "r.qix").string()));
}

} // namespace
