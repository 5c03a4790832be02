/*
 * Cuts out the text between two markers by two forward searches.
 */
#include "platform/system/extract_between.h"

namespace platform {

bool ExtractBetween(std::string_view text, std::string_view start, std::string_view end, std::string* part)
{
    const std::size_t from = text.find(start);
    if (from == std::string_view::npos)
        return false;
    // Searching from here keeps the end marker from overlapping the start: in "a[b]c", begin is 2
    // and to is 3.
    const std::size_t begin = from + start.size();
    const std::size_t to = text.find(end, begin);
    if (to == std::string_view::npos)
        return false;
    if (part)
        part->assign(text.substr(begin, to - begin));
    return true;
}

} // namespace platform
