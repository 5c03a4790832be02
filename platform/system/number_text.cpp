/*
 * Turns numbers into text and back, using std::to_chars and std::from_chars where the library does
 * the work, as these ignore the locale. The Leading readers share one pattern: skip white space,
 * take an optional sign by hand, then consume characters while they fit, so trailing text is
 * ignored and no number at all gives 0. Nothing is kept between calls.
 */
#include "platform/system/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace platform {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::size_t SkipSpace(std::string_view text)
{
    std::size_t i = 0;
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

std::string FixedText(double value, int precision, int width, bool zeroPad)
{
    // Fits the largest finite double: sign, 309 digits and point take 311 characters, which leaves
    // 89 for decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (text.size() < wanted) {
        // FixedText(-1.5, 2, 8, true) starts as "-1.50"; 3 zeros go in at index 1, giving
        // "-0001.50".
        const std::size_t pad = wanted - text.size();
        // Zeros go after the sign, as printf's "0" flag puts them.
        const std::size_t at = zeroPad && !text.empty() && text[0] == '-' ? 1 : 0;
        text.insert(at, pad, zeroPad ? '0' : ' ');
    }
    return text;
}

std::string HexPrefixedText(DWORD value)
{
    if (value == 0)
        return "0";
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return "0x" + std::string(buffer, result.ptr);
}

double LeadingDecimal(std::string_view text)
{
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes no leading "+" or white space and would accept "inf" and "nan", so the
    // extent is found by hand and only digits, point and exponent are passed on.
    const std::size_t mantissa = i;
    i = SkipDigits(text, i);
    bool digits = i > mantissa;
    if (i < text.size() && text[i] == '.') {
        const std::size_t end = SkipDigits(text, i + 1);
        // Digits on either side of the point are enough: ".5" and "5." are numbers, a lone "." is
        // not.
        digits = digits || end > i + 1;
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

int LeadingInteger(std::string_view text)
{
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // One above the largest int, so that "-2147483648" comes out exactly; the last line brings a
    // positive 2147483648 down to 2147483647. Clamping at every digit also keeps value * 10 + 9
    // far inside 64 bits however long the text is.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), limit);
    if (negative)
        value = -value;
    return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

DWORD LeadingHex(std::string_view text)
{
    std::size_t i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only with a hex digit behind it; "0xg" reads as the plain "0".
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && HexDigit(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    for (int digit; i < text.size() && (digit = HexDigit(text[i])) >= 0; ++i)
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), 0xFFFFFFFFull);
    const DWORD result = static_cast<DWORD>(value);
    // Negation wraps around in 32 bits: "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<DWORD>(0u - result) : result;
}

} // namespace platform
