#pragma once
// Reading and printing of the numbers in the datum tools' text files, the
// same under every locale: the C library's strtod and printf follow
// LC_NUMERIC, which the GUI application sets from the user's environment.

#include <string>
#include <string_view>

namespace conversion {

// The longest leading decimal number of the text (optional white space and
// sign, digits with an optional fraction and exponent); 0 when the text does
// not start with a number. Never reads beyond the view.
double ReadLeadingDecimal(std::string_view text);

// The leading integer (optional white space and sign, then digits), clamped
// to the 32-bit range; 0 when the text does not start with one.
int ReadLeadingInteger(std::string_view text);

// printf's "%<width>.<precision>f", or "%0<width>.<precision>f" with
// zeroPad, for finite values.
std::string FormatFixed(double value, int precision, int width = 0, bool zeroPad = false);

} // namespace conversion
