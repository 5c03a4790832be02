/*
 * Checks a search that copies the text between two markers into a string the caller passes, and
 * reports whether both markers were found. Each row gives the input, the answer and what the
 * destination holds afterwards. In "]x[y]" the search for "]" starts behind "[", so the result is
 * "y".
 */
#include "platform/system/extract_between.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtractBetween, TakesTheTextBetweenTheMarkers)
{
    static const struct {
        const char* name;
        const char* text;
        const char* start;
        const char* end;
        bool found;
        const char* part; // what the destination holds afterwards
    } cases[] = {
        {"wkt_name", "PROJCS[\"JGD2011 / 9\",GEOGCS[\"x\"]", "PROJCS[\"", "\"", true, "JGD2011 / 9"},
        {"first_occurrence", "<a>1</a><a>2</a>", "<a>", "</a>", true, "1"},
        {"end_searched_after_start", "]x[y]", "[", "]", true, "y"},
        {"empty_start_matches_at_beginning", "12,34", "", ",", true, "12"},
        {"empty_between", "ab", "a", "b", true, ""},
        {"start_missing", "abc", "x", "c", false, "untouched"},
        {"end_missing", "a[bc", "[", "]", false, "untouched"},
        {"end_only_before_start", "]a[", "[", "]", false, "untouched"},
    };
    for (const auto& c : cases) {
        // Set anew for each row, so a failed search can show that it left the destination alone.
        std::string part = "untouched";
        EXPECT_EQ(platform::ExtractBetween(c.text, c.start, c.end, &part), c.found) << c.name;
        EXPECT_EQ(part, c.part) << c.name;
    }
}

} // namespace
