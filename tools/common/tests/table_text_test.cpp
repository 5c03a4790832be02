#include "tools/common/table_text.h"

#include "platform/testing/test_hooks.h"
#include "tools/common/tests/encoding_fixtures.h"
#include "tools/common/tool_outputs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using encodingfixture::Encoding;

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A CP932 set of `rows` squares with a .cpg "CP932", as the tools write one.
std::string Cp932Set(const QDir& dir, int rows)
{
    std::vector<std::vector<std::string>> values;
    for (int r = 0; r < rows; ++r)
        values.push_back({r % 2 ? "髙知県高知市" : "秋田県", std::to_string(r)});
    const std::string shp =
        encodingfixture::WriteSquares(dir, "a", Encoding::Cp932, {{"名称"}, {"CODE", FTInteger, 5}}, values);
    EXPECT_TRUE(toolcommon::WriteCodePageFile(shp, "CP932"));
    return shp;
}

} // namespace

// A re-encoded table reads as before through ogrinfo, its text fields
// widened for the longer UTF-8 texts and its .cpg saying so.
TEST(ReencodeTable, KeepsEveryTextAndWidensTheTextFields)
{
    QTemporaryDir tmp;
    const std::string shp = Cp932Set(QDir(tmp.path()), 4);
    const auto before = encodingfixture::OgrRows(shp);
    ASSERT_TRUE(toolcommon::ReencodeTable(shp, platform::DbfEncoding::Utf8));
    EXPECT_EQ(encodingfixture::CodePageFile(shp), "UTF-8");
    EXPECT_EQ(encodingfixture::OgrRows(shp), before);
    platform::DbfKeeper table(DBFOpen(shp.c_str(), "rb"));
    ASSERT_TRUE(table);
    int width = 0;
    DBFGetFieldInfo(table.get(), 0, nullptr, &width, nullptr);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 4); // shp, shx, dbf, cpg: no temporaries
}

// A copy that a full disk cuts short never takes the table's place.
TEST(ReencodeTable, AFullDiskLeavesTheTableAsItWas)
{
    QTemporaryDir tmp;
    const std::string shp = Cp932Set(QDir(tmp.path()), 400);
    const QString base = QString::fromStdString(shp.substr(0, shp.size() - 3));
    const QByteArray table = ReadBytes(base + "dbf");
    const QByteArray codePage = ReadBytes(base + "cpg");
    bool done = true;
    // Room for the CP932 table, not for its wider UTF-8 copy.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(static_cast<std::uint64_t>(table.size()) + 512, [&] {
        done = toolcommon::ReencodeTable(shp, platform::DbfEncoding::Utf8);
    }));
    EXPECT_FALSE(done);
    EXPECT_EQ(ReadBytes(base + "dbf"), table);
    EXPECT_EQ(ReadBytes(base + "cpg"), codePage);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 4);
}
