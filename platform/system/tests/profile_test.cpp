/*
 * Checks the settings store, which keeps strings, integers and binary values in an INI file chosen
 * by a profile folder, a company key and a program name. These three are set for the whole
 * process, so the fixture points them at a temporary folder and puts the earlier folder back. The
 * tests write values, read them through the getters and, where the form on disk matters, look at
 * the file's text. They also cover defaults, spelling of names, deletion, failed writes and
 * several threads at once.
 */
#include "platform/system/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace platform;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // Has to be read before the next line replaces it.
        savedFolder_ = ProfileFolder();
        SetProfileFolder(folder_.path());
        SetRegistryKey(kZqSoftCompanyKey, "Chartwise");
    }
    void TearDown() override
    {
        // Clears the company key set in SetUp, so that the next test starts from the default.
        SetRegistryKey({});
        SetProfileFolder(savedFolder_);
    }
    // The raw text of the INI file, read past the getters; empty if the file cannot be opened.
    QString FileText() const
    {
        QFile file(ProfileFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder_;
    QString savedFolder_;
};

TEST_F(ProfileTest, ValuesRoundTripThroughTheIniFile)
{
    static const struct {
        const char* name;
        const char* section;
        const char* entry;
        // Each text has something an INI file could garble: backslashes, commas that might split
        // it into a list, a leading @ that could be taken for a type mark, or nothing at all.
        const char* text;
    } strings[] = {
        {"japanese_path", "Settings", "MapIniFile", "C:\\zqMapData\\地図\\"},
        {"commas_stay_one_value", "", "Proj4", "+proj=tmerc +towgs84=-146.414,507.337,680.507"},
        {"leading_at_sign", "", "ProjName", "@ByteArray(x)"},
        {"empty_text", "Recent File List", "File1", ""},
        {"nested_section", "Settings\\Sub", "Name", "深い"},
    };
    for (const auto& c : strings)
        ASSERT_TRUE(WriteProfileString(c.section, c.entry, QString::fromUtf8(c.text))) << c.name;
    ASSERT_TRUE(WriteProfileInt("", "WinLeft", -20));
    ASSERT_TRUE(WriteProfileInt("compass", "Radius", 2147483647));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The other bytes include a line break and INI punctuation.
    const QByteArray placement("\x00\x01\xff\n=[]", 7);
    ASSERT_TRUE(WriteProfileBinary("", "Placement", placement));

    // The file is where the key says, in INI form; a fresh reader sees the values.
    EXPECT_TRUE(ProfileFilePath().endsWith("/ZQ Soft/Chartwise.ini"));
    EXPECT_TRUE(FileText().contains("[Settings]"));
    // The same folder under another spelling: for /tmp/x it is /tmp/x/../x. The path text changes
    // while the file stays the same.
    SetProfileFolder(folder_.path() + "/../" + QFileInfo(folder_.path()).fileName());

    // The default "missing" differs from all the stored texts, so the empty one must really have
    // been found.
    for (const auto& c : strings)
        EXPECT_EQ(GetProfileString(c.section, c.entry, "missing"), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(GetProfileInt("", "WinLeft", 0), -20);
    EXPECT_EQ(GetProfileInt("compass", "Radius", 0), 2147483647);
    QByteArray read;
    EXPECT_TRUE(GetProfileBinary("", "Placement", read));
    EXPECT_EQ(read, placement);
}

TEST_F(ProfileTest, MissingOrMismatchedValuesGiveTheDefault)
{
    WriteProfileString("scalebar", "Text", "abc");
    WriteProfileString("scalebar", "Partly", "12abc");
    WriteProfileString("scalebar", "Spaced", " 7 ");
    WriteProfileBinary("scalebar", "Blob", QByteArray("\x01\x02", 2));

    EXPECT_EQ(GetProfileInt("scalebar", "Missing", 5), 5);
    EXPECT_EQ(GetProfileInt("NoSuchSection", "Type", -1), -1);
    EXPECT_EQ(GetProfileInt("scalebar", "Text", 5), 5);
    // The whole text must be a number: "12abc" gives the default and not 12, though blanks around
    // a number are allowed, as the next line shows.
    EXPECT_EQ(GetProfileInt("scalebar", "Partly", 5), 5);
    EXPECT_EQ(GetProfileInt("scalebar", "Spaced", 5), 7);
    EXPECT_EQ(GetProfileInt("scalebar", "Blob", 5), 5);
    // Binary data is not turned into text; a type that does not match counts as missing.
    EXPECT_EQ(GetProfileString("scalebar", "Blob", "def"), "def");
    EXPECT_EQ(GetProfileString("scalebar", "Missing", "TEST"), "TEST");

    // Filled beforehand to show that a failed read empties the caller's array.
    QByteArray data("stale");
    EXPECT_FALSE(GetProfileBinary("scalebar", "Text", data));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(GetProfileBinary("scalebar", "Missing", data));
}

TEST_F(ProfileTest, NamesMatchWithoutRegardToCase)
{
    ASSERT_TRUE(WriteProfileString("Settings", "MapIniFile", "first"));
    EXPECT_EQ(GetProfileString("SETTINGS", "mapinifile"), "first");
    // Changes the entry written above, although both names are spelled differently.
    ASSERT_TRUE(WriteProfileString("settings", "MAPINIFILE", "second"));
    EXPECT_EQ(GetProfileString("Settings", "MapIniFile"), "second");
    // One value under its first spelling, not two.
    EXPECT_EQ(FileText().count("=second"), 1);
    EXPECT_TRUE(FileText().contains("MapIniFile=second"));
    EXPECT_FALSE(FileText().contains("[settings]"));
}

TEST_F(ProfileTest, DeletesEntriesAndSections)
{
    WriteProfileInt("compass", "Type", 1);
    WriteProfileInt("compass", "Angle", 30);
    WriteProfileInt("", "WinType", 1);
    WriteProfileInt("scalebar", "BarUnit", 9001);

    EXPECT_TRUE(DeleteProfileEntry("Compass", "type"));
    EXPECT_EQ(GetProfileInt("compass", "Type", -1), -1);
    EXPECT_EQ(GetProfileInt("compass", "Angle", -1), 30);
    // Deleting what was never there counts as success, so callers need not check first.
    EXPECT_TRUE(DeleteProfileEntry("compass", "NeverWritten"));

    // Angle was still there after the single entry was deleted; now it goes with its section.
    EXPECT_TRUE(DeleteProfileSection("compass"));
    EXPECT_EQ(GetProfileInt("compass", "Angle", -1), -1);
    // The application key's own values go; its sections stay.
    EXPECT_TRUE(DeleteProfileSection(""));
    EXPECT_EQ(GetProfileInt("", "WinType", -1), -1);
    EXPECT_EQ(GetProfileInt("scalebar", "BarUnit", -1), 9001);
}

TEST_F(ProfileTest, CompanyKeyFollowsTheProgram)
{
    static const struct {
        const char* program;
        const char* company;
    } cases[] = {
        {"Chartwise", kZqSoftCompanyKey},
        {"Tablewright", kZqSoftCompanyKey},
        {"Measurer", kDefaultCompanyKey},
        {"Hueramp", kDefaultCompanyKey},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultCompanyKeyFor(c.program), QString::fromUtf8(c.company)) << c.program;
        // With an empty company the key is derived from the program name, so the file lies at
        // folder/company/program.ini.
        SetRegistryKey({}, c.program);
        EXPECT_EQ(ProfileFilePath(), folder_.path() + "/" + QString::fromUtf8(c.company) + "/" + c.program + ".ini")
            << c.program;
    }
    // Without an application name the running program's name counts.
    SetRegistryKey("Other");
    EXPECT_EQ(ProfileFilePath(), folder_.path() + "/Other/" + QCoreApplication::applicationName() + ".ini");
}

TEST_F(ProfileTest, AWriteThatCannotBeStoredFailsAndLaterWritesRecover)
{
    // An ordinary file in the place of the profile folder, so no folder or INI file can be made
    // below it.
    const QString blocker = folder_.filePath("not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    SetProfileFolder(blocker);
    EXPECT_FALSE(WriteProfileInt("", "WinType", 1));
    EXPECT_FALSE(WriteProfileString("Settings", "GCJ", "0"));

    // A failed write must not block later ones once the folder is usable again.
    SetProfileFolder(folder_.path());
    EXPECT_TRUE(WriteProfileInt("", "WinType", 1));
    EXPECT_EQ(GetProfileInt("", "WinType", 0), 1);
}

TEST_F(ProfileTest, WritesFromSeveralThreadsAreAllKept)
{
    constexpr int kThreads = 4;
    constexpr int kValues = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            // The value tells which thread and step wrote it: thread 2 at step 7 stores 207. Since
            // v stays below 100, no two are alike.
            for (int v = 0; v < kValues; ++v)
                WriteProfileInt(QString("T%1").arg(t), QString("V%1").arg(v), t * 100 + v);
        });
    // The reads start only when all the writers are done.
    for (auto& worker : workers)
        worker.join();
    for (int t = 0; t < kThreads; ++t)
        for (int v = 0; v < kValues; ++v)
            ASSERT_EQ(GetProfileInt(QString("T%1").arg(t), QString("V%1").arg(v), -1), t * 100 + v) << t << "/" << v;
}

} // namespace
