// libFuzzer target of the settings dialog's city list reader.
#include "viewer/layers/city_list.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto rows = ParseCityList(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const QStringList& row : rows) {
        if (row.isEmpty() || row.size() > kCityListColumns)
            __builtin_trap();
    }
    return 0;
}
