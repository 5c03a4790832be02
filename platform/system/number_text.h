#pragma once
// Numbers as the suite's files hold them (work file, ini file, the datum
// tools' text files), the same under every locale: printf and strtod follow
// LC_NUMERIC, which the application takes from the user's environment, and
// would write "1,00" in some of them.

#include "platform/system/win_types.h"

#include <string>
#include <string_view>

namespace platform {

// printf's "%<width>.<precision>f", or "%0<width>.<precision>f" with
// zeroPad, for finite values.
std::string FixedText(double value, int precision, int width = 0, bool zeroPad = false);

// printf's "%#x": "0x" and lower-case hexadecimal digits, but plain "0" for 0.
std::string HexPrefixedText(DWORD value);

// The C library's atof: the longest leading decimal number after white
// space (sign, digits, fraction, exponent); 0 when there is none.
double LeadingDecimal(std::string_view text);

// The C library's atoi: the leading decimal integer after white space,
// clamped to the int range; 0 when there is none.
int LeadingInteger(std::string_view text);

// Base-16 conversion of the leading digits after white space and an optional
// "0x"/"0X" (strtoul with base 16), clamped to 32 bits; 0 when there are none.
DWORD LeadingHex(std::string_view text);

} // namespace platform
