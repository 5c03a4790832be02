/*
 * Pins down how the EPSG and ESRI lists are read and where their paths come from. Most tests write
 * a small list into a temporary folder and query it, so the odd lines in it are the real cases:
 * overlong codes and names, a missing closing mark, foreign line ends, duplicates. One test
 * compares the shipped ESRI list with the output of PROJ's projinfo, and the last one works on the
 * Settings section of the profile, which it clears before and after.
 */
#include "viewer/crs/crs_lists.h"

#include "platform/system/profile.h"
#include "viewer/crs/tests/crs_test_tools.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The file lives in the caller's temporary folder and goes away with it, so the folder object must
// outlive each use of the path returned.
std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Opened without text mode, so the mixed line ends reach the disk exactly as written above.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    // The file object closes on return, so the full text is on disk before anyone reads it.
    return path.toStdString();
}

// A small EPSG list with the format's corner cases.
const std::string kEpsgList = std::string()
    + "# JGD2011 / Japan Plane Rectangular CS IX\n"
      "<6677> +proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +ellps=GRS80 <>\n"
      "# Tokyo / Japan Plane Rectangular CS IX\r\n" // a line ending of the other platform
      "<30169> +proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +ellps=bessel <>\r\n"
      "# Same definition as 6677\n"
      "<9999> +proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +ellps=GRS80 <>\n"
      "# Long code JGD2011\n"
      "<12345678> +proj=longlat +ellps=GRS80 <>\n"
      "# No closing mark JGD2011\n"
      "<4612> +proj=longlat +ellps=GRS80\n"
      "#\n"
      "x\n"
      "# " + std::string(255, 'N') + " JGD2011\n"
      "<7777> +proj=longlat +ellps=GRS80 <>\n"
      "# JGD2011\n"
      "<6668> +proj=longlat +ellps=GRS80 <>\n";

// A filter matches inside the name, with case, or as the complete code: 30169 finds its entry and
// 3016 does not. For JGD2011 the entries 12345678 (eight digits), 4612 (no closing mark) and 7777
// (overlong name) drop out, leaving 6677 and 6668.
TEST(CrsLists, EntriesContainingAFilterInFileOrder)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "epsg", kEpsgList);
    static const struct {
        const char* name;
        const char* filter;
        std::vector<std::string> entries;
    } cases[] = {
        {"name_filter_skips_broken_and_overlong_lines", "JGD2011",
         {"6677 JGD2011 / Japan Plane Rectangular CS IX", "6668 JGD2011"}},
        {"crlf_lines_read_as_text", "Tokyo", {"30169 Tokyo / Japan Plane Rectangular CS IX"}},
        {"case_sensitive", "tokyo", {}},
        {"a_code_finds_its_entry", "30169", {"30169 Tokyo / Japan Plane Rectangular CS IX"}},
        {"part_of_a_code_finds_nothing", "3016", {}},
        {"plane_rectangular", "Japan Plane Rectangular CS IX",
         {"6677 JGD2011 / Japan Plane Rectangular CS IX", "30169 Tokyo / Japan Plane Rectangular CS IX"}},
    };
    for (const auto& c : cases) {
        // The entry already present shows that matches are appended and the vector is not cleared.
        // A filter without a match still returns true.
        std::vector<std::string> entries{"kept"};
        ASSERT_TRUE(AddMatchingEntries(path, c.filter, &entries)) << c.name;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(entries, expected) << c.name;
    }
    std::vector<std::string> none;
    // False is kept for a list that cannot be read.
    EXPECT_FALSE(AddMatchingEntries(dir.filePath("missing").toStdString(), "JGD2011", &none));
    EXPECT_TRUE(none.empty());
}

TEST(CrsLists, Proj4OfACodeAsTheLineHoldsIt)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "epsg", kEpsgList);
    std::string proj4;
    ASSERT_TRUE(GetProj4OfCode(path, "6668", &proj4));
    // The text begins with the blank that follows the code in the line; callers that compare or
    // parse it must allow for that.
    EXPECT_EQ(proj4, " +proj=longlat +ellps=GRS80");
    ASSERT_TRUE(GetProj4OfCode(path, "30169", &proj4));
    EXPECT_EQ(proj4, " +proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +ellps=bessel");

    // Unknown codes and codes too long for the format leave the text alone.
    for (const char* code : {"1234", "12345678", "4612"}) {
        proj4 = "previous";
        // The result tells whether the list could be read, not whether the code was found. A
        // caller that needs to know has to look at whether its text changed. The entry 4612 is in
        // the list but has no closing mark, so it counts as unknown.
        EXPECT_TRUE(GetProj4OfCode(path, code, &proj4)) << code;
        EXPECT_EQ(proj4, "previous") << code;
    }
    EXPECT_FALSE(GetProj4OfCode(dir.filePath("missing").toStdString(), "6668", &proj4));
}

TEST(CrsLists, CodeOfAnEntry)
{
    // The code ends at the first blank, provided it has at most seven characters; otherwise the
    // whole entry comes back. The number is read from the leading digits, so the eight-digit entry
    // still gives 12345678, while a blank in front gives 0.
    static const struct {
        const char* entry;
        const char* code;
        int epsg;
    } cases[] = {
        {"6677 JGD2011 / Japan Plane Rectangular CS IX", "6677", 6677},
        {"1234567 seven digits", "1234567", 1234567},
        {"12345678 eight digits", "12345678 eight digits", 12345678},
        {"no_blank_at_all", "no_blank_at_all", 0},
        {" 6677 leading blank", " 6677", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeTextOfEntry(c.entry), c.code) << c.entry;
        EXPECT_EQ(EpsgOfEntry(c.entry), c.epsg) << c.entry;
    }
}

TEST(CrsLists, EveryEntryWithTheSameProj4AndTheFirstCode)
{
    QTemporaryDir dir;
    const std::string path = WriteFile(dir, "epsg", kEpsgList);
    std::vector<std::string> entries;
    int first = 0;
    // The text searched for has no leading blank although the list's definitions do, and it still
    // has to match. Entries 6677 and 9999 share the definition: both are listed, and the number
    // returned is that of the first.
    ASSERT_TRUE(FindEpsgByProj4(path, "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +ellps=GRS80",
                                &entries, &first));
    EXPECT_EQ(entries, (std::vector<std::string>{"6677 JGD2011 / Japan Plane Rectangular CS IX",
                                                 "9999 Same definition as 6677"}));
    EXPECT_EQ(first, 6677);

    entries.clear();
    // A value no search would return, to show that a failed one leaves the number untouched.
    first = -5;
    // The beginning of a stored definition is not enough; the whole text has to agree.
    EXPECT_FALSE(FindEpsgByProj4(path, "+proj=tmerc +lat_0=36", &entries, &first));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(first, -5);
}

TEST(CrsLists, EsriRecordByItsOpeningKeywordAndName)
{
    QTemporaryDir dir;
    // The list holds one record per line, the code before the first comma. The comment line and
    // the twelve-digit code must be passed over, and the second record for Japan_Zone_9, 9999,
    // must lose to 6677 above it.
    const std::string path = WriteFile(dir, "esri.wkt",
                                       "# comment,PROJCS[\"JGD_2011_Japan_Zone_9\",\n"
                                       "123456789012,PROJCS[\"Long_Code\",GEOGCS[]\n"
                                       "6677,PROJCS[\"JGD_2011_Japan_Zone_9\",GEOGCS[\"GCS_JGD_2011\"]]\n"
                                       "2451,PROJCS[\"JGD_2000_Japan_Zone_9\",GEOGCS[\"GCS_JGD_2000\"]]\n"
                                       "6668,GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\"]]\n"
                                       "9999,PROJCS[\"JGD_2011_Japan_Zone_9\",GEOGCS[\"duplicate\"]]\n");
    // A key is the record's opening up to its first comma, closing quote included.
    // "JGD_2011_Japan_Zone" is only the start of a name, and the last key lacks its quote, so
    // neither may match.
    static const struct {
        const char* key;
        int epsg; // 0: not found
    } cases[] = {
        {"PROJCS[\"JGD_2011_Japan_Zone_9\"", 6677},
        {"GEOGCS[\"GCS_JGD_2011\"", 6668},
        {"PROJCS[\"Long_Code\"", 0},
        {"PROJCS[\"JGD_2011_Japan_Zone\"", 0},
        {"GEOGCS[\"GCS_JGD_2011", 0},
    };
    for (const auto& c : cases) {
        // Reset for each case, so the comparison with 0 also shows that a failed search writes
        // nothing.
        int epsg = 0;
        EXPECT_EQ(FindEsriCode(path, c.key, &epsg), c.epsg != 0) << c.key;
        EXPECT_EQ(epsg, c.epsg) << c.key;
    }
}

TEST(CrsLists, ShippedEsriListNamesTheCodesPROJWritesForThem)
{
    for (const int code : {6677, 2451, 6668, 4612, 32654, 4326}) {
        // The ESRI form on a single line keeps the text comparable with the list, which has one
        // record per line.
        const QByteArray wkt = crstest::ToolOutput("projinfo", {"-o", "WKT1_ESRI", "--single-line", "-q",
                                                             QString("EPSG:%1").arg(code)})
                                   .trimmed();
        // Cut at the first comma, the output for 6677 becomes PROJCS["JGD_2011_Japan_Zone_9", the
        // same kind of key as in the test above.
        const std::string key = wkt.left(wkt.indexOf(',')).toStdString();
        int epsg = 0;
        ASSERT_TRUE(FindEsriCode(crstest::ProgramDir() + "/csv/esri_epsg.wkt", key, &epsg)) << key;
        EXPECT_EQ(epsg, code) << key;
    }
}

TEST(CrsLists, ProfileDefaultsAreWrittenOnlyWhereMissing)
{
    // Starts from an empty section, so that values left by other tests or runs cannot stand in for
    // the defaults.
    platform::DeleteProfileSection("Settings");
    SettleCrsListDefaults();
    const std::string folder = crstest::ProgramDir() + "/";
    EXPECT_EQ(platform::GetProfileString("Settings", "EPSGFile").toStdString(), folder + "csv/epsg");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTFile").toStdString(), folder + "csv/esri_epsg.wkt");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTEXTRAFile").toStdString(), folder + "csv/esri_extra.wkt");

    platform::WriteProfileString("Settings", "EPSGFile", "/maps/own_epsg");
    platform::WriteProfileString("Settings", "WKTEXTRAFile", "/maps/own_extra");
    // With this value in WKTFile, the next call has to put back the defaults of both WKT entries,
    // the user's own WKTEXTRAFile included, and still keep the user's EPSGFile.
    platform::WriteProfileString("Settings", "WKTFile", "TEST");
    SettleCrsListDefaults();
    EXPECT_EQ(platform::GetProfileString("Settings", "EPSGFile"), "/maps/own_epsg");
    EXPECT_EQ(EpsgListPath(), "/maps/own_epsg");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTFile").toStdString(), folder + "csv/esri_epsg.wkt");
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTEXTRAFile").toStdString(), folder + "csv/esri_extra.wkt");

    platform::DeleteProfileSection("Settings");
    // With the section deleted again, asking for the path must give the default without a call to
    // SettleCrsListDefaults by the test.
    EXPECT_EQ(EsriWktListPath(), folder + "csv/esri_epsg.wkt");
}

} // namespace
