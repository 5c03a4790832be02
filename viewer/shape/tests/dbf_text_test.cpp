/*
 * Checks that DbfDisplayText turns CP932 bytes into UTF-8 and puts U+FFFD where a byte has no
 * character.
 */
#include "viewer/shape/dbf_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DbfDisplayText, Cp932ShownAsUtf8WithBadBytesMarked)
{
    // "A\xa0" and "B" stay separate literals because the hex escape would swallow the B.
    static const struct {
        const char* name;
        const char* cp932;
        const char* utf8;
    } cases[] = {
        {"ascii", "Route 246", "Route 246"},
        {"kanji", "\x93\x8c\x8b\x9e", "東京"},
        {"half_width_kana", "\xba\xb0\xc4\xde", "ｺｰﾄﾞ"},
        {"undefined_byte", "A\xa0" "B", "A\xEF\xBF\xBD" "B"},
        {"lead_byte_cut_off", "\x93\x8c\x8b", "東\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DbfDisplayText(nullptr, c.cp932), c.utf8) << c.name;
}

} // namespace
