#include "viewer/raster/work_file_version.h"

#include <charconv>
#include <cmath>

namespace {

// strtod without its locale: skips white space and a "+", then the longest
// decimal number; `rest` is what follows it.
double ReadDecimal(std::string_view text, std::string_view* rest)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0.0;
    const char* begin = text.data() + i;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc()) {
        *rest = text;
        return 0.0;
    }
    *rest = text.substr(static_cast<std::size_t>(end - text.data()));
    return value;
}

} // namespace

int WorkFileVersionNumber(std::string_view text)
{
    std::string_view rest;
    const double major = ReadDecimal(text, &rest);
    const double minor = ReadDecimal(rest, &rest);
    return static_cast<int>(std::trunc(major * 1000)) + static_cast<int>(std::trunc(minor * 100));
}

int WorkFileVersionOf(CXmlNode node)
{
    const CXmlNode version = node.SelectSingleNode("/*/Version");
    return version ? WorkFileVersionNumber(version.Text()) : 0;
}
