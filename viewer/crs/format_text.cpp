/*
 * Formats in two passes, one to measure and one to write into a string of that size, both with the
 * calling thread in the C locale, which is switched back afterwards.
 */
#include "viewer/crs/format_text.h"

#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up its argument list.
    va_copy(copy, args);
    const locale_t previous = uselocale(CLocale());
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    uselocale(previous);
    va_end(args);
    return text;
}
