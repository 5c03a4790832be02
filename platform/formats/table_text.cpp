/*
 * Chooses between CP932 and UTF-8 for an output table and brings field names and values into that
 * choice. OutputTableEncoding starts from the first source and runs TableTextFits over the later
 * ones, while OutputTextEncoding answers the same question for strings in memory. Once the
 * encoding is known, the text, name and width functions shape what is written. TableTextFitsWidths
 * converts the records again to measure the results against the widened fields.
 */
#include "platform/formats/table_text.h"

#include "platform/formats/shape_side_files.h"

#include <algorithm>

namespace platform {

bool TableTextFits(DBFHandle table, DbfEncoding encoding)
{
    if (!table)
        return true;
    const DbfEncoding own = platform::DbfTextEncoding(table);
    if (own == encoding || encoding == DbfEncoding::Utf8)
        return true;
    std::string out;
    const int fields = DBFGetFieldCount(table);
    std::vector<int> texts;
    for (int f = 0; f < fields; ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        if (DBFGetFieldInfo(table, f, name, nullptr, nullptr) == FTString)
            texts.push_back(f);
        // Names of numeric fields are converted too, so one name the target cannot hold decides
        // the answer before a record is read.
        if (!platform::DbfConvertText(own, encoding, name, out))
            return false;
    }
    const int records = DBFGetRecordCount(table);
    for (int r = 0; r < records; ++r)
        for (const int f : texts) {
            if (DBFIsAttributeNULL(table, r, f))
                continue;
            const char* value = DBFReadStringAttribute(table, r, f);
            if (value && !platform::DbfConvertText(own, encoding, value, out))
                return false;
        }
    return true;
}

DbfEncoding OutputTableEncoding(const std::vector<DBFHandle>& sources)
{
    auto first = std::find_if(sources.begin(), sources.end(), [](DBFHandle t) { return t != nullptr; });
    if (first == sources.end())
        return DbfEncoding::Cp932;
    const DbfEncoding encoding = platform::DbfTextEncoding(*first);
    // With sources {null, A, B}, A gives the encoding and only B is tested; a null further on
    // counts as fitting.
    for (auto other = std::next(first); other != sources.end(); ++other)
        if (!TableTextFits(*other, encoding))
            return DbfEncoding::Utf8;
    return encoding;
}

DbfEncoding OutputTextEncoding(DbfEncoding preferred, const std::vector<std::string>& utf8Texts)
{
    if (preferred == DbfEncoding::Utf8)
        return preferred;
    std::string out;
    for (const std::string& text : utf8Texts)
        if (!platform::TextFromUtf8(preferred, text, out))
            return DbfEncoding::Utf8;
    return preferred;
}

const char* LanguageDriverOf(DbfEncoding encoding)
{
    return encoding == DbfEncoding::Utf8 ? kUtf8CodePage : kCp932LanguageDriver;
}

const char* CodePageOf(DbfEncoding encoding)
{
    return encoding == DbfEncoding::Utf8 ? kUtf8CodePage : kCp932CodePage;
}

std::string TableText(DbfEncoding encoding, std::string_view utf8, std::size_t width)
{
    std::string out;
    if (encoding == DbfEncoding::Cp932)
        out = platform::Utf8ToCp932Lenient(utf8);
    else
        out = platform::DisplayText(DbfEncoding::Utf8, utf8);
    return platform::CutText(encoding, out, width);
}

std::string TableFieldName(DbfEncoding from, DbfEncoding encoding, std::string_view name)
{
    std::string out;
    // When the strict conversion refuses the name, the fallback goes through display text and the
    // lenient TableText, so a field name still results.
    if (!platform::DbfConvertText(from, encoding, name, out))
        out = TableText(encoding, platform::DisplayText(from, name), XBASE_FLDNAME_LEN_WRITE);
    return platform::CutText(encoding, out, XBASE_FLDNAME_LEN_WRITE);
}

int ConvertedTextWidth(DbfEncoding from, DbfEncoding encoding, int width)
{
    if (from == encoding || encoding == DbfEncoding::Cp932)
        return width;
    // Half is added and rounded up: 10 becomes 15, 5 becomes 8, and 200 stops at 254 instead of
    // 300. TableTextFitsWidths measures the real texts against this.
    return std::min(254, width + (width + 1) / 2);
}

bool TableTextFitsWidths(DBFHandle table, DbfEncoding encoding)
{
    if (!table)
        return true;
    const DbfEncoding own = platform::DbfTextEncoding(table);
    if (own == encoding)
        return true;
    std::vector<std::pair<int, std::size_t>> texts;
    for (int f = 0; f < DBFGetFieldCount(table); ++f) {
        int width = 0;
        if (DBFGetFieldInfo(table, f, nullptr, &width, nullptr) == FTString)
            texts.emplace_back(f, static_cast<std::size_t>(ConvertedTextWidth(own, encoding, width)));
    }
    std::string out;
    const int records = DBFGetRecordCount(table);
    for (int r = 0; r < records; ++r)
        for (const auto& [f, width] : texts) {
            const char* value = DBFIsAttributeNULL(table, r, f) ? nullptr : DBFReadStringAttribute(table, r, f);
            // Sizes are bytes after conversion: 16 bytes from a 10-byte CP932 field exceed its 15.
            // A value that cannot be converted is passed over here; TableTextFits answers for
            // those.
            if (value && platform::DbfConvertText(own, encoding, value, out) && out.size() > width)
                return false;
        }
    return true;
}
} // namespace platform
