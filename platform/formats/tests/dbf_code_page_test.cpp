/*
 * Checks which encoding a code page name selects and how table bytes become UTF-8. DbfTextToUtf8
 * refuses a text with bad bytes, while DbfDisplayText shows the same text with replacement
 * characters.
 */
#include "platform/formats/dbf_code_page.h"

#include <gtest/gtest.h>

using platform::DbfEncoding;

TEST(DbfCodePage, OnlyANameOfUtf8MakesTheTableUtf8)
{
    static const struct {
        const char* name;
        const char* codePage;
        DbfEncoding encoding;
    } cases[] = {
        {"gdal", "UTF-8", DbfEncoding::Utf8},       {"lower_without_dash", "utf8", DbfEncoding::Utf8},
        {"with_line_end", " UTF-8\r\n", DbfEncoding::Utf8}, {"windows_number", "65001", DbfEncoding::Utf8},
        {"cp932", "CP932", DbfEncoding::Cp932},     {"sjis", "SJIS", DbfEncoding::Cp932},
        {"number", "932", DbfEncoding::Cp932},      {"latin", "1252", DbfEncoding::Cp932},
        {"header_byte", "LDID/19", DbfEncoding::Cp932}, {"empty", "", DbfEncoding::Cp932},
    };
    // Case, a missing dash and surrounding white space do not matter for UTF-8; other names, the
    // empty one and a null table handle give CP932.
    for (const auto& c : cases)
        EXPECT_EQ(platform::DbfEncodingOfCodePage(c.codePage), c.encoding) << c.name;
    EXPECT_EQ(platform::DbfTextEncoding(nullptr), DbfEncoding::Cp932);
}

TEST(DbfCodePage, TextOfEachEncodingAndItsBadBytes)
{
    // Each bad byte becomes its own U+FFFD (EF BF BD): the cut character gives two, the surrogate
    // three. The literals are split before B because a hex escape would swallow it.
    static const struct {
        const char* name;
        DbfEncoding encoding;
        const char* text;
        bool valid;
        const char* display;
    } cases[] = {
        {"utf8", DbfEncoding::Utf8, "ソ表〜", true, "ソ表〜"},
        {"utf8_cut_character", DbfEncoding::Utf8, "ソ\xE8\xA1", false, "ソ\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"utf8_overlong", DbfEncoding::Utf8, "A\xC0\xAF", false, "A\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"utf8_surrogate", DbfEncoding::Utf8, "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cp932", DbfEncoding::Cp932, "\x83\x5c\x95\x5c", true, "ソ表"},
        {"cp932_bad_byte", DbfEncoding::Cp932, "A\xa0" "B", false, "A\xEF\xBF\xBD" "B"},
    };
    for (const auto& c : cases) {
        // The old content shows that a refused text leaves the output empty, not untouched.
        std::string out = "stale";
        EXPECT_EQ(platform::DbfTextToUtf8(c.encoding, c.text, out), c.valid) << c.name;
        EXPECT_EQ(out, c.valid ? std::string(c.display) : std::string()) << c.name;
        EXPECT_EQ(platform::DbfDisplayText(c.encoding, c.text), c.display) << c.name;
    }
}
