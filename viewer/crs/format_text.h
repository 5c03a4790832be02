#pragma once
// printf-style formatting into a std::string for texts whose exact number
// formats ("%7.4f", "%-2.16f") are part of what the user sees, the same under
// every locale (printf follows LC_NUMERIC, which a GUI application takes from
// the user's environment). The format is checked against the arguments at
// compile time. Numbers are read back with platform/system/number_text.h.

#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
