/*
 * Checks the number reader and formatter against the C library: strtod and snprintf supply the
 * expected values, so those tables hold inputs rather than hand-worked results. The integer reader
 * and the view that ends early are compared with fixed numbers instead. Both library calls depend
 * on LC_NUMERIC, so the tests that use them hold a CNumericLocale while they compare.
 */
#include "tools/conversion/number_text.h"

#include "tools/conversion/tests/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

using conversion_test::CNumericLocale;

TEST(NumberText, ReadsLikeStrtodWithoutReadingPastTheText)
{
    static const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"plain", "12.79799"},       {"negative", "-8.13354"},   {"leading_blanks", "   -0.5x"},
        {"plus", "+3"},              {"no_integer_part", ".25"}, {"no_fraction_digits", "7."},
        {"exponent", "1.5e3,9"},     {"dangling_exponent", "2e"}, {"comma_stops", "36,1"},
        {"word", "abc"},             {"sign_only", "-"},         {"empty", ""},
        {"tab_lead", "\t42"},        {"dot_only", "."},
    };
    // With a decimal comma in force strtod would read "36,1" as 36.1 and stop "12.79799" at 12; in
    // the C locale "36,1" gives 36.
    CNumericLocale cLocale;
    for (const auto& c : cases)
        EXPECT_EQ(conversion::ReadLeadingDecimal(c.text), std::strtod(c.text, nullptr)) << c.name;
    // A view that ends inside a longer number reads only its own characters.
    EXPECT_EQ(conversion::ReadLeadingDecimal(std::string_view("12345", 3)), 123.0);
}

TEST(NumberText, ReadsLeadingInteger)
{
    // Values beyond int clamp to its limits. The lowest is written -2147483647 - 1 because
    // 2147483648 does not fit an int literal.
    static const struct {
        const char* name;
        const char* text;
        int value;
    } cases[] = {
        {"mesh_code", "46303582  12.79799", 46303582},
        {"negative", " -12x", -12},
        {"text", "MeshCode", 0},
        {"overflow", "99999999999", 2147483647},
        {"underflow", "-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conversion::ReadLeadingInteger(c.text), c.value) << c.name;
}

TEST(NumberText, FormatsLikePrintf)
{
    // 0.125 is exact in binary, so two decimals make a true tie that goes to the even 0.12;
    // 59.999996 carries to 60.00000.
    static const struct {
        const char* name;
        double value;
        int precision, width;
        bool zeroPad;
        const char* format;
    } cases[] = {
        {"seconds", 13.58925, 5, 8, true, "%08.5f"},
        {"seconds_padded", 4.27815, 5, 8, true, "%08.5f"},
        {"seconds_zero", 0.0, 5, 8, true, "%08.5f"},
        {"seconds_tiny_negative", -1e-12, 5, 8, true, "%08.5f"},
        {"seconds_rounding_up", 59.999996, 5, 8, true, "%08.5f"},
        {"plane_x", -230000.236, 6, 5, false, "%5f"},
        {"plane_small", 0.5, 6, 5, false, "%5f"},
        {"half_even_tie", 0.125, 2, 0, false, "%.2f"},
    };
    CNumericLocale cLocale;
    for (const auto& c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, c.format, c.value);
        EXPECT_EQ(conversion::FormatFixed(c.value, c.precision, c.width, c.zeroPad), expected)
            << c.name;
    }
}

} // namespace
