// Feeds arbitrary bytes to the CSV record and item splitters. The first
// byte chooses the separator set, so the weak (blank, tab), strong and
// quote-as-separator paths are all reached.
#include "tools/pointforge/pointforge_csv.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const separatorSets[] = {", \t\n", ",", " ", "\t", ";\"", "|, "};
    const std::string_view separators = separatorSets[data[0] % std::size(separatorSets)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const std::string& record : pointforge::SplitCsvRecords(text, separators))
        pointforge::SplitCsvItems(record, separators);
    pointforge::ReplaceSeparatorEscapes(std::string(text.substr(0, 64)));
    return 0;
}
