/*
 * Cuts the bytes into lines before decoding them, so a line that fails to decode costs only
 * itself. The cut is sound because the newline byte is never the second half of a CP932 character.
 */
#include "viewer/layers/city_list.h"

#include "platform/system/text_codec.h"

std::vector<QStringList> ParseCityList(std::string_view cp932)
{
    std::vector<QStringList> rows;
    std::size_t start = 0;
    while (start < cp932.size()) {
        std::size_t end = cp932.find('\n', start);
        if (end == std::string_view::npos)
            end = cp932.size();
        std::string_view line = cp932.substr(start, end - start);
        // Moved on before the checks below, so their continue cannot repeat a line.
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const QString text = platform::QStringFromCp932(line);
        if (text.isEmpty())
            continue; // not CP932
        QStringList fields = text.split(QLatin1Char(','));
        // Shorter lines are not padded: a row may have fewer than seven fields.
        if (fields.size() > kCityListColumns)
            fields.erase(fields.begin() + kCityListColumns, fields.end());
        rows.push_back(std::move(fields));
    }
    return rows;
}
