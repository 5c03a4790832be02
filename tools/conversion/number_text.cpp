/*
 * Turns text into numbers and numbers into text without asking the locale. The readers skip white
 * space, take a sign, scan as far as the number goes and ignore whatever follows; the printer does
 * its own padding. The scanning helpers hand an index along and stop at the end of the view, so
 * the text needs no terminating zero. Text without a number gives 0, not an error.
 */
#include "tools/conversion/number_text.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace conversion {
namespace {

bool IsSpace(char c)
{
    // Unlike std::isspace, this list does not follow the C locale and is defined for a negative
    // char, such as a byte of a Japanese text.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t SkipSpace(std::string_view text, std::size_t i)
{
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    return i;
}

std::size_t SkipDigits(std::string_view text, std::size_t i)
{
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

} // namespace

double ReadLeadingDecimal(std::string_view text)
{
    std::size_t begin = SkipSpace(text, 0);
    std::size_t i = begin;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars accepts no plus sign, so the sign is kept apart and the parse starts behind it.
    const std::size_t mantissa = i;
    i = SkipDigits(text, i);
    bool digits = i > mantissa;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction = i + 1;
        const std::size_t end = SkipDigits(text, fraction);
        // Digits on one side of the point are enough: "5." and ".5" are numbers, a lone "." is
        // not.
        digits = digits || end > fraction;
        i = end;
    }
    if (!digits)
        return 0.0;
    // An exponent counts only when digits follow it ("1e" reads as 1).
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const std::size_t end = SkipDigits(text, j);
        if (end > j)
            i = end;
    }
    double value = 0.0;
    const auto result =
        std::from_chars(text.data() + mantissa, text.data() + i, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::max();
    else if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

int ReadLeadingInteger(std::string_view text)
{
    std::size_t i = SkipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // 2147483648, one above the largest int, so that "-2147483648" is read exactly; without the
    // minus sign the value is lowered by one below. Clamping after each digit keeps value * 10 + 9
    // inside 64 bits however many digits follow.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(value);
}

std::string FormatFixed(double value, int precision, int width, bool zeroPad)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, precision);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (text.size() < wanted) {
        const std::size_t pad = wanted - text.size();
        if (zeroPad) {
            // Zeros go behind a minus sign: -1.5 with precision 2 and width 8 gives "-0001.50".
            const std::size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
            text.insert(at, pad, '0');
        } else {
            text.insert(0, pad, ' ');
        }
    }
    return text;
}

} // namespace conversion
