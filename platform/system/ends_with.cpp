#include "platform/system/ends_with.h"

namespace platform {

bool EndsWithNoCase(std::string_view name, std::string_view ending)
{
    if (name.size() < ending.size())
        return false;
    // Not std::tolower: the locale a Qt program sets must not fold bytes of
    // multibyte characters.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const std::size_t offset = name.size() - ending.size();
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (lower(static_cast<unsigned char>(name[offset + i])) != lower(static_cast<unsigned char>(ending[i])))
            return false;
    return true;
}

} // namespace platform
