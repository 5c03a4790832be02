#pragma once
// Numbers in the texts of the coordinate-system dialogs and tables, the same
// under every locale (the C library follows LC_NUMERIC, which a GUI
// application takes from the user's environment).

#include <string>
#include <string_view>

// printf-style formatting into a std::string, for texts whose exact number
// formats ("%7.4f", "%-2.16f") are part of what the user sees; the format is
// checked against the arguments at compile time.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The leading decimal number of a text, as atof reads it: white space, an
// optional sign, digits with fraction and exponent; 0 when there is none.
double LeadingDouble(std::string_view text);

// The leading integer of a text, as atoi reads it; 0 when there is none.
// Values beyond the 32-bit range are clamped.
int LeadingInt(std::string_view text);
