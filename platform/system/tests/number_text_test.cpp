/*
 * Checks the conversions between numbers and text against the C library, which serves as the
 * reference for both directions. Formatting is compared with snprintf, reading with strtod,
 * strtoll and strtoul. The fixture sets the "C" numeric locale for the reference calls, since
 * another locale could change the decimal point.
 */
#include "platform/system/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

using platform::FixedText;
using platform::HexPrefixedText;
using platform::LeadingDecimal;
using platform::LeadingHex;
using platform::LeadingInteger;

// The C library in the "C" locale is the reference the texts must match.
class NumberTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null locale only asks for the current one. The answer is copied into a string because
        // the next setlocale call may overwrite it.
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        std::setlocale(LC_NUMERIC, "C");
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    std::string saved_;
};

std::string Printf(const char* format, double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

TEST_F(NumberTextTest, FormatsAsPrintfDoes)
{
    // Chosen for rounding and sign: with no decimals 2.5 is an exact tie and prints as "2", and
    // -0.4 prints as "-0".
    static const double values[] = {0.0,         1.0,         10000000.0, 1234.565, 2.5,       -0.4,
                                    0.3333333333333, 139.7413544, -35.658099, 1e-12,    123456789.987654321};
    for (double v : values) {
        EXPECT_EQ(FixedText(v, 2), Printf("%.2f", v)) << v;
        EXPECT_EQ(FixedText(v, 0), Printf("%.0f", v)) << v;
        EXPECT_EQ(FixedText(v, 10), Printf("%.10f", v)) << v;
        EXPECT_EQ(FixedText(v, 6), Printf("%f", v)) << v;
        EXPECT_EQ(FixedText(v, 2, 8), Printf("%8.2f", v)) << v;
        // Eight is the least total width, filled with zeros: 4.27815 becomes "04.27815", while a
        // longer text such as "-230000.23600" is not cut.
        EXPECT_EQ(FixedText(v, 5, 8, true), Printf("%08.5f", v)) << v;
    }
    // The datum tools' seconds fields.
    for (double v : {13.58925, 4.27815, -1e-12, 59.999996, -230000.236})
        EXPECT_EQ(FixedText(v, 5, 8, true), Printf("%08.5f", v)) << v;
    for (DWORD v : {0u, 1u, 0xffffffu, 0xff00u, 0xffffffffu}) {
        char buffer[32];
        // The # flag adds "0x" except for zero, which prints as plain "0".
        std::snprintf(buffer, sizeof buffer, "%#x", v);
        EXPECT_EQ(HexPrefixedText(v), buffer) << v;
    }
}

TEST_F(NumberTextTest, ReadsAsAtofAtoiAndStrtoulDo)
{
    // Decimal texts only: the C library would also read hexadecimal floats,
    // which no file of the suite holds.
    static const char* const decimals[] = {"12.5", "  -3.25e2xyz", "+7", "abc", "", ".5", "5.", "1e", "\t42 ",
                                           "1.2.3", "-", "99999999999", "-1"};
    for (const char* text : decimals) {
        EXPECT_EQ(LeadingDecimal(text), std::strtod(text, nullptr)) << '"' << text << '"';
        const long long wide = std::strtoll(text, nullptr, 10);
        // strtoll is clamped to the int range, so 99999999999 is expected as 2147483647. The
        // lowest int is written as a difference because 2147483648 does not fit an int.
        const int clamped = wide > 2147483647LL ? 2147483647 : wide < -2147483648LL ? -2147483647 - 1
                                                                                      : static_cast<int>(wide);
        EXPECT_EQ(LeadingInteger(text), clamped) << '"' << text << '"';
    }
    // A view that ends inside a longer number reads only its own characters.
    EXPECT_EQ(LeadingDecimal(std::string_view("12345", 3)), 123.0);
    // Reading stops at the first character that is no hex digit, so "12g" gives 0x12. For "-1"
    // strtoul wraps round, which leaves all bits set in the DWORD.
    static const char* const hex[] = {"0x1A", "0xffffff", "FF00", " 0XaB", "-1", "0x", "xyz", "", "12g"};
    for (const char* text : hex)
        EXPECT_EQ(LeadingHex(text), static_cast<DWORD>(std::strtoul(text, nullptr, 16))) << '"' << text << '"';
}

} // namespace
