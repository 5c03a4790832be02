/*
 * Exercises CIniFile on real files, judging results both through its getters and by the raw bytes
 * left on disk. The fixture gives each test a private copy of the sample file, so tests can write
 * freely and in any order. Texts go in and come out of CIniFile as UTF-8, while the sample file is
 * CP932, so expected bytes are converted before comparing. The external tools cmp and iconv give a
 * second opinion that does not depend on the project's own conversion code.
 */
#include "viewer/layer/ini_file.h"

#include "platform/system/text_codec.h"
#include "platform/testing/tool_run.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::testing::RunTool;
using platform::testing::ToolRun;
using platform::testing::ToolSucceeds;

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_* macros return from the enclosing function, which therefore has to be void; a failure
// here ends only this helper and not the calling test. Opening with WriteOnly drops the old
// content, and the QFile destructor closes the file, so the bytes are on disk before the caller
// goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Turns a UTF-8 literal into the bytes expected in a CP932 file. It returns a value, so it must
// use EXPECT_TRUE, because ASSERT_TRUE does not compile in a non-void function.
QByteArray Cp932(const char* utf8)
{
    std::string out;
    EXPECT_TRUE(platform::Utf8ToCp932(utf8, out)) << utf8;
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// Runs a tool and gives its standard output; fails the test when it is missing.
class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on a missing
    // sample file.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("Chartwise.ini");
        ASSERT_TRUE(QFile::copy(TEST_DATA_DIR "/Chartwise.ini", path_));
        // QFile::copy carries over the permissions of the source, so a copy taken from a read-only
        // source tree would refuse the writes the tests make.
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ini_.SetPath(path_.toStdString());
    }

    // Deletes the folder and its files when the fixture ends. It is declared first and so
    // destroyed last, after ini_.
    QTemporaryDir dir_;
    QString path_;
    CIniFile ini_;
};

TEST_F(IniFileTest, ChangingOneKeyLeavesEveryOtherByteOfTheFile)
{
    ASSERT_TRUE(ini_.WriteString("地理院地図", "SavePath", "D:\\地図キャッシュ\\"));
    // cmp succeeds only when both files match byte for byte, so a changed line end, blank or
    // comment anywhere in the file fails the test.
    EXPECT_TRUE(ToolSucceeds("cmp", {path_, TEST_DATA_DIR "/Chartwise_changed.ini"})) << ReadAll(path_).toStdString();
    const ToolRun decoded = RunTool("iconv", {"-f", "CP932", "-t", "UTF-8", path_});
    EXPECT_TRUE(decoded.Succeeded());
    const QString text = QString::fromUtf8(decoded.out);
    // The value ends in a backslash right before the line end: it must be stored as it is, neither
    // doubled nor taken as a line continuation.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nSavePath=D:\\地図キャッシュ\\\r\n"))) << text.toStdString();
}

TEST_F(IniFileTest, ReadsValuesAsThePrivateProfileDoes)
{
    static const struct {
        const char* name;
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"japanese_value", "地理院地図", "SavePath", "C:\\zqMapData\\地理院地図\\"},
        {"key_without_regard_to_case", "open street map", "SAVEPATH", "D:\\tiles\\osm"},
        {"blanks_and_quotes_dropped", "Open Street Map", "URL", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"},
        // The trail byte of ゾ is "]": the name must not end there.
        {"section_name_with_bracket_trail_byte", "平面直角ゾーン", "ImageHeight", "-40"},
        // ア and ヂ differ only in a trail byte that looks like "A" and "a".
        {"trail_bytes_are_not_case_folded", "ア", "Name", "default"},
        {"missing_key", "地理院地図", "EPSGCode", "default"},
        {"missing_section", "Baidu Map Vector", "URL", "default"},
    };
    for (const auto& c : cases) {
        std::string value;
        // The result is true even for missing_key and missing_section, so it does not tell whether
        // the key was found. The default "default  " comes back as "default", because its trailing
        // blanks are dropped as well.
        EXPECT_TRUE(ini_.GetString(c.section, c.key, value, "default  ")) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
    std::string value;
    // Counterpart of the ア case: in CP932 ア is 83 41 and ヂ is 83 61. Folding case byte by byte
    // would make them one section, and ア would then find this value. The key is still matched
    // without regard to case.
    ini_.GetString("ヂ", "name", value, "");
    EXPECT_EQ(value, "ヂの節");

    EXPECT_EQ(ini_.GetInt("平面直角ゾーン", "ImageWidth", -1), 256); // leading number of "256 pixels"
    EXPECT_EQ(ini_.GetInt("平面直角ゾーン", "ImageHeight", 0), -40);
    EXPECT_EQ(ini_.GetInt("地理院地図", "FileType", -1), 0);
    EXPECT_EQ(ini_.GetInt("地理院地図", "EPSGCode", -1), -1);
    EXPECT_DOUBLE_EQ(ini_.GetDouble("地理院地図", "ViewCenterX", -1), 139.741354);
    EXPECT_DOUBLE_EQ(ini_.GetDouble("地理院地図", "Missing", -1), -1.0);
    // The default passes through its "%f" text.
    EXPECT_DOUBLE_EQ(ini_.GetDouble("地理院地図", "Missing", 1.23456789), 1.234568);

    // The vector starts with an entry to show that GetSectionNames appends and does not clear.
    // Names follow in file order.
    std::vector<std::string> names{"kept"};
    ini_.GetSectionNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "地理院地図", "Open Street Map", "平面直角ゾーン", "ヂ"}));
}

TEST_F(IniFileTest, LongValuesAreCutAtACharacterBoundary)
{
    std::string ascii(300, 'a');
    std::string kana;
    for (int i = 0; i < 150; ++i)
        kana += "あ";
    ASSERT_TRUE(ini_.WriteString("Long", "Ascii", ascii));
    // In CP932 each あ takes two bytes, so 150 of them make 300 bytes and pass the limit just as
    // the ASCII value does.
    ASSERT_TRUE(ini_.WriteString("Long", "Kana", kana));

    std::string value;
    ini_.GetString("Long", "Ascii", value, "");
    EXPECT_EQ(value, std::string(255, 'a'));
    // 127 two-byte characters fill 254 bytes; half of the 128th never appears.
    ini_.GetString("Long", "Kana", value, "");
    // The limit counts CP932 bytes, not the UTF-8 bytes handed back: these 127 characters take 381
    // bytes in value.
    std::string expected;
    for (int i = 0; i < 127; ++i)
        expected += "あ";
    EXPECT_EQ(value, expected);
    // The size includes room for a terminating zero, as in the Windows call: 11 gives 10
    // characters. Below, 4 cuts the default text to "def", so defaults obey the limit too.
    ini_.GetString("Long", "Ascii", value, "", 11);
    EXPECT_EQ(value, std::string(10, 'a'));
    ini_.GetString("Long", "Missing", value, "defaulttext", 4);
    EXPECT_EQ(value, "def");
}

TEST_F(IniFileTest, WritesPlaceNewKeysAndSectionsWhereTheyBelong)
{
    ASSERT_TRUE(ini_.WriteInt("地理院地図", "ImageWidth", 256));
    // Doubles are written with six decimals, so 35.5 is stored as 35.500000.
    ASSERT_TRUE(ini_.WriteDouble("地理院地図", "ViewCenterY", 35.5));
    ASSERT_TRUE(ini_.WriteString("Baidu Map Vector", "FileType", "png"));
    ASSERT_TRUE(ini_.DeleteKey("Open Street Map", "EPSGCode"));
    // Deleting a key or section that does not exist counts as success.
    ASSERT_TRUE(ini_.DeleteKey("Open Street Map", "NoSuchKey"));
    ASSERT_TRUE(ini_.DeleteKey("No Such Section", "EPSGCode"));
    static const char entries[] = "ImageWidth=512\0ImageHeight=512\0"; // and the array's own zero
    // The length is passed explicitly because a string_view built from the bare pointer would stop
    // at the first zero, after "ImageWidth=512". sizeof gives 32: 14 and 15 characters, a zero
    // after each, and the array's own zero.
    ASSERT_TRUE(ini_.WriteSection("平面直角ゾーン", std::string_view(entries, sizeof entries)));

    const QByteArray bytes = ReadAll(path_);
    // ImageWidth must stand before the blank line that separates the sections, not after it.
    EXPECT_TRUE(bytes.contains(Cp932("ViewCenterX=139.741354\r\nViewCenterY=35.500000\r\nImageWidth=256\r\n\r\n"
                                     "[Open Street Map]\r\n")))
        << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("EPSGCode"));
    // WriteSection replaces the whole body: the earlier "256 pixels" and -40 are gone, and the
    // next header follows directly.
    EXPECT_TRUE(bytes.contains(Cp932("[平面直角ゾーン]\r\nImageWidth=512\r\nImageHeight=512\r\n[ヂ]\r\n")));
    // A section that is not in the file yet is added at its end.
    EXPECT_TRUE(bytes.endsWith(Cp932("Name=ヂの節\r\n[Baidu Map Vector]\r\nFileType=png\r\n")));
}

TEST_F(IniFileTest, AFileWithoutLastLineEndOrWithoutAFileAtAll)
{
    WriteAll(path_, "[A]\r\nx=1");
    // The last line has no line end, so one must be added first; otherwise the new key would run
    // into it as "x=1y=2".
    ASSERT_TRUE(ini_.WriteString("A", "y", "2"));
    ASSERT_TRUE(ini_.WriteString("B", "z", "3"));
    EXPECT_EQ(ReadAll(path_), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");

    CIniFile fresh;
    fresh.SetPath(dir_.filePath("new.ini").toStdString());
    std::string value;
    fresh.GetString("A", "x", value, "none");
    EXPECT_EQ(value, "none");
    IniFileStatus status;
    // Reading from a path with no file gives the default and must not create the file.
    EXPECT_FALSE(fresh.GetFileStatus(status));
    ASSERT_TRUE(fresh.WriteString("A", "x", "1"));
    EXPECT_EQ(ReadAll(dir_.filePath("new.ini")), "[A]\r\nx=1\r\n");
    ASSERT_TRUE(fresh.GetFileStatus(status));
    // "[A]" and "x=1" are three bytes each, plus two CRLF pairs: 3 + 2 + 3 + 2 = 10.
    EXPECT_EQ(status.Size, 10);
    EXPECT_TRUE(status.Modified.isValid());

    CIniFile noPath;
    EXPECT_FALSE(noPath.WriteString("A", "x", "1"));
    noPath.GetString("A", "x", value, "none");
    EXPECT_EQ(value, "none");
}

TEST_F(IniFileTest, TextsTheFileCannotHoldAreRefused)
{
    // Snapshot for the last check: a refused write must leave the file exactly as it was.
    const QByteArray before = ReadAll(path_);
    // Stored as given, the second half of this value would be read back as a section header.
    EXPECT_FALSE(ini_.WriteString("地理院地図", "URL", "line\r\n[Injected]"));
    // The emoji has no CP932 code, so the write fails instead of storing a substitute character.
    EXPECT_FALSE(ini_.WriteString("地理院地図", "URL", "絵文字😀"));
    EXPECT_FALSE(ini_.WriteString("Bad\nSection", "URL", "x"));
    // Entries are separated by zeros, so a line feed inside one is refused. The length 8 covers
    // seven characters and the closing zero.
    EXPECT_FALSE(ini_.WriteSection("地理院地図", std::string_view("a=1\nb=2\0", 8)));
    EXPECT_EQ(ReadAll(path_), before);
}

// A file saved by an editor in UTF-8 is read as UTF-8 and stays UTF-8 when
// written: the value changes in place, no CP932 copy of the section appears.
TEST_F(IniFileTest, Utf8FilesAreReadAndWrittenInUtf8)
{
    static const struct {
        const char* name;
        QByteArray bytes;
        const char* section;
        const char* savePath;
    } cases[] = {
        {"kanji", "[地理院地図]\r\nSavePath=D:\\地図キャッシュ\r\nFileType=png\r\n", "地理院地図",
         "D:\\地図キャッシュ"},
        // UTF-8 katakana also happen to be valid CP932 bytes.
        {"katakana_only", "[オープンストリートマップ]\nSavePath=/home/ユーザー/タイル\nFileType=png\n",
         "オープンストリートマップ", "/home/ユーザー/タイル"},
        {"with_the_utf8_mark", "\xEF\xBB\xBF[OSM]\r\nSavePath=tiles\r\nFileType=png\r\n", "OSM", "tiles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path_, c.bytes);
        std::string value;
        ini_.GetString(c.section, "SavePath", value, "");
        EXPECT_EQ(value, c.savePath);
        std::vector<std::string> names;
        ini_.GetSectionNames(names);
        // For the file with the UTF-8 mark this also shows that the mark does not become part of
        // the first section name.
        EXPECT_EQ(names, std::vector<std::string> {c.section});

        // Three kinds of write follow: replacing a value, adding a key to an existing section and
        // adding a new section. Each could bring CP932 bytes into the file if the encoding were
        // not kept.
        ASSERT_TRUE(ini_.WriteString(c.section, "SavePath", "E:\\タイル置き場"));
        ASSERT_TRUE(ini_.WriteString(c.section, "ViewCenterX", "139.5"));
        ASSERT_TRUE(ini_.WriteString("新しい節", "FileType", "jpg"));
        const QByteArray after = ReadAll(path_);
        // Converting UTF-8 to UTF-8 changes nothing but makes iconv fail on any invalid sequence,
        // so it serves as a validity check.
        const ToolRun decoded = RunTool("iconv", {"-f", "UTF-8", "-t", "UTF-8", path_});
        EXPECT_TRUE(decoded.Succeeded()) << "the file is still all UTF-8";
        const QString text = QString::fromUtf8(decoded.out);
        EXPECT_EQ(after.startsWith("\xEF\xBB\xBF"), c.bytes.startsWith("\xEF\xBB\xBF"));
        // If the header were searched for in the wrong encoding, it would not be found and the
        // section would be added a second time.
        EXPECT_EQ(after.count(QByteArray("[") + c.section + "]"), 1) << after.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("SavePath=E:\\タイル置き場"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[新しい節]"))) << text.toStdString();
        ini_.GetString(c.section, "SavePath", value, "");
        EXPECT_EQ(value, "E:\\タイル置き場");
        EXPECT_DOUBLE_EQ(ini_.GetDouble(c.section, "ViewCenterX", -1), 139.5);
        ini_.GetString(c.section, "FileType", value, "");
        EXPECT_EQ(value, "png");
    }

    // A CP932 file stays CP932.
    WriteAll(path_, Cp932("[地理院地図]\r\nSavePath=D:\\地図\r\n"));
    ASSERT_TRUE(ini_.WriteString("地理院地図", "SavePath", "E:\\タイル"));
    EXPECT_EQ(ReadAll(path_), Cp932("[地理院地図]\r\nSavePath=E:\\タイル\r\n"));
}

TEST_F(IniFileTest, StructsCarryTheirCheckSum)
{
    const BYTE data[4] = {0x01, 0xAB, 0xFF, 0x10};
    ASSERT_TRUE(ini_.WriteStruct("Blocks", "Data", data, sizeof data));
    // The bytes are stored as hex digits followed by a one-byte sum: 01 + AB + FF + 10 = 1BB, of
    // which the low byte BB is kept.
    EXPECT_TRUE(ReadAll(path_).endsWith("[Blocks]\r\nData=01ABFF10BB\r\n"));
    BYTE back[4] = {};
    ASSERT_TRUE(ini_.GetStruct("Blocks", "Data", back, sizeof back));
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);

    BYTE wrongSize[3] = {};
    // The stored text holds four data bytes and the sum, which does not fit a three-byte struct,
    // so the read fails instead of filling part of it.
    EXPECT_FALSE(ini_.GetStruct("Blocks", "Data", wrongSize, sizeof wrongSize));
    // Same data with the sum one too high, BC instead of BB.
    ASSERT_TRUE(ini_.WriteString("Blocks", "Data", "01ABFF10BC"));
    EXPECT_FALSE(ini_.GetStruct("Blocks", "Data", back, sizeof back));
    EXPECT_FALSE(ini_.GetStruct("Blocks", "Missing", back, sizeof back));
}

} // namespace
