/*
 * Checks a suffix comparison over a table of text, ending and expected answer, with one loop that
 * runs each row. The rows fix the rules: A to Z match a to z on either side, an empty ending fits,
 * and a text shorter than the ending does not.
 */
#include "platform/system/ends_with.h"

#include <gtest/gtest.h>

namespace {

TEST(EndsWithNoCase, ComparesTheEndingWithoutRegardToAsciiCase)
{
    static const struct {
        const char* name;
        std::string_view text;
        std::string_view ending;
        bool ends;
    } cases[] = {
        {"upper_name", "ROADS.SHP", "shp", true},
        {"upper_ending", "roads.shp", ".SHP", true},
        {"mixed", "Track.GpX", "gpx", true},
        {"whole_name", "gpx", "GPX", true},
        {"empty_ending", "a.tif", "", true},
        {"other_ending", "roads.shx", "shp", false},
        {"shorter_than_ending", "px", "gpx", false},
        {"only_the_end_counts", "shp.dbf", "shp", false},
        // Only ASCII letters fold: "Ó" and "ó" differ by the letter-case bit.
        {"full_width_letters", "道路.ＳＨＰ", "shp", false},
        {"non_ascii_bytes_as_they_are", "\x93\xb9\x98\x48", "\x93\xb9\x98\x48", true},
        {"high_byte_is_no_letter", "a.\xc3\x93", "a.\xc3\xb3", false},
    };
    // The row's name goes into the failure message, because one test covers the whole table.
    for (const auto& c : cases)
        EXPECT_EQ(platform::EndsWithNoCase(c.text, c.ending), c.ends) << c.name;
}

} // namespace
