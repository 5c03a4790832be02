// The city list reader on the generated list and on damaged files.
#include "viewer/layers/city_list.h"

#include "platform/system/text_codec.h"

#include <QFile>
#include <gtest/gtest.h>

#include <string>

TEST(CityList, ReadsTheGeneratedList)
{
    // The path is fixed at compile time from CHARTWISE_PROGRAM_DIR, so the test does not depend on
    // the working directory.
    QFile file(QStringLiteral(CHARTWISE_PROGRAM_DIR "/csv/JapanCity.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto rows = ParseCityList(std::string_view(bytes.constData(), bytes.size()));
    // Stops the test on a wrong count, since the lines below index into the rows.
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(rows.front(), (QStringList {"1", "北海道", "札幌市", "43.0642", "141.3469", "12", "54"}));
    EXPECT_EQ(rows[12].value(2), "新宿区");
}

TEST(CityList, DamagedFilesGiveWhatCanBeRead)
{
    std::string tokyo;
    // The parser takes CP932 bytes, so the UTF-8 literal is converted first.
    ASSERT_TRUE(platform::Utf8ToCp932("13,東京都,新宿区,35.6895,139.6917,9,54", tokyo));
    // In the cut case 0x93 is a CP932 lead byte followed by a line feed; that line is dropped
    // whole, and the next one is still read.
    static const struct {
        const char* name;
        std::string bytes;
        std::vector<QStringList> rows;
    } cases[] = {
        {"empty", "", {}},
        {"blank_lines_only", "\r\n\n\r\r\n", {}},
        {"no_final_newline", "1,a", {{"1", "a"}}},
        {"extra_fields_dropped", "1,2,3,4,5,6,7,8,9\n", {{"1", "2", "3", "4", "5", "6", "7"}}},
        {"cut_in_a_double_byte_character_is_skipped", std::string("1,\x93\n2,b\n"), {{"2", "b"}}},
        {"only_commas", ",,,\n", {{"", "", "", ""}}},
        {"kanji_line", tokyo + "\r\n", {{"13", "東京都", "新宿区", "35.6895", "139.6917", "9", "54"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCityList(c.bytes), c.rows) << c.name;
}
