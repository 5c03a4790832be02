/*
 * Pins the version arithmetic, the accept rule and the indented save of work files. The version
 * tests are tables of cases whose row name is printed on a mismatch, so one failing row does not
 * hide the others. The save test works in a temporary folder and makes the calls that must fail
 * before the one that must succeed.
 */
#include "viewer/workfile/work_file.h"

#include "platform/formats/xml.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(WorkFileVersion, NumberOfAVersionText)
{
    static const struct {
        const char* name;
        const char* text;
        int number;
    } cases[] = {
        {"release", "2.4.4.3016", 2440},
        {"two_digit_third_part", "2.4.12.5", 2412},
        {"old_file", "1.0.21.0", 1021},
        {"point_29_falls_short_in_double", "2.4.29.0", 2428},
        {"two_digit_minor_part", "2.10.0.0", 2100},
        {"newer_release", "2.5.0.1", 2500},
        {"two_parts", "2.4", 2400},
        {"leading_blanks", "  2.4.4.3016", 2440},
        {"not_a_number", "abc", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkFileVersionNumber(c.text), c.number) << c.name;
}

TEST(WorkFileVersion, FilesUpToTheProgramsNumberAreAccepted)
{
    static const struct {
        const char* name;
        const char* file;
        const char* program;
        bool accepted;
    } cases[] = {
        {"newer_minor_refused", "2.5.0.1", "2.4.4.3016", false},
        {"same_version", "2.4.4.3016", "2.4.4.3016", true},
        {"older_third_part", "2.4.3.100", "2.4.4.3016", true},
        {"fourth_part_does_not_count", "2.4.4.9999", "2.4.4.3016", true},
        {"minor_10_is_2100", "2.10.0.0", "2.4.4.3016", true},
        {"third_part_above", "2.4.5.0", "2.4.4.3016", false},
        {"program_without_version_reads_only_unnumbered", "1.0.0.0", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkFileVersionAccepted(c.file, c.program), c.accepted) << c.name;
}

TEST(WorkFileVersion, ProgramVersionHasFourNumbers)
{
    // Checks the shape alone, so a new release number needs no change here.
    EXPECT_TRUE(std::regex_match(GetProgramVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << GetProgramVersion();
}

TEST(SaveDomIndented, WritesIndentedUtf8AndRefusesWhatItCannotWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CXml document;
    CXmlNode root = document.CreateRoot("zqXMLFile");
    root.AppendElement("Objects").AppendTextElement("Name", "東京駅");
    const std::string path = dir.filePath("sketch.xml").toStdString();

    EXPECT_FALSE(SaveDomIndented(nullptr, path, "UTF-8"));
    EXPECT_FALSE(SaveDomIndented(&document, path, "Shift_JIS")) << "only UTF-8 is written";
    // Neither refusal may leave a file behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_FALSE(SaveDomIndented(&document, dir.filePath("no/such/folder/a.xml").toStdString(), "UTF-8"));

    // The lower-case name is accepted, yet the declaration expected below reads UTF-8 in capitals.
    ASSERT_TRUE(SaveDomIndented(&document, path, "utf-8"));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zqXMLFile>\n\t<Objects>\n\t\t<Name>東京駅</Name>\n"
              "\t</Objects>\n</zqXMLFile>\n");
}

} // namespace
