/*
 * Settles whether a table's bytes are UTF-8 or CP932 and carries its names and values through the
 * shared text codec accordingly. The code page text that shapelib reports becomes a DbfEncoding,
 * which callers pass back in with each value. Field names ask for that encoding anew on each call
 * and are compared only after decoding.
 */
#include "platform/formats/dbf_code_page.h"

namespace platform {

DbfEncoding DbfEncodingOfCodePage(std::string_view codePage)
{
    // Called for every value copied between tables, so without allocation.
    std::string name;
    for (const char c : codePage) {
        if (c == '-' || c == '_' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // Nine kept characters can match neither accepted name, so a long text ends here and the
        // string stays short. "utf-8" folds to UTF8 and passes.
        if (name.size() > 8)
            return DbfEncoding::Cp932;
    }
    return name == "UTF8" || name == "65001" ? DbfEncoding::Utf8 : DbfEncoding::Cp932;
}

DbfEncoding DbfTextEncoding(DBFHandle dbf)
{
    const char* codePage = dbf ? DBFGetCodePage(dbf) : nullptr;
    return codePage ? DbfEncodingOfCodePage(codePage) : DbfEncoding::Cp932;
}

bool DbfTextToUtf8(DbfEncoding encoding, std::string_view text, std::string& out)
{
    return TextToUtf8(encoding, text, out);
}

std::string DbfDisplayText(DbfEncoding encoding, std::string_view text)
{
    return DisplayText(encoding, text);
}

std::string DbfFieldName(DBFHandle dbf, int field)
{
    if (!dbf || field < 0 || field >= DBFGetFieldCount(dbf))
        return {};
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    DBFGetFieldInfo(dbf, field, name, nullptr, nullptr);
    return DisplayText(DbfTextEncoding(dbf), name);
}

std::vector<std::string> DbfFieldNames(DBFHandle dbf)
{
    std::vector<std::string> names;
    const int count = dbf ? DBFGetFieldCount(dbf) : 0;
    for (int f = 0; f < count; ++f)
        names.push_back(DbfFieldName(dbf, f));
    return names;
}

int DbfFieldIndex(DBFHandle dbf, std::string_view utf8Name)
{
    const int count = dbf ? DBFGetFieldCount(dbf) : 0;
    for (int f = 0; f < count; ++f)
        if (DbfFieldName(dbf, f) == utf8Name)
            return f;
    return -1;
}

bool DbfConvertText(DbfEncoding from, DbfEncoding to, std::string_view text, std::string& out)
{
    // Equal encodings copy the bytes unchecked, so bytes that are not valid stay as they were.
    if (from == to) {
        out.assign(text);
        return true;
    }
    return TextFromUtf8(to, DisplayText(from, text), out);
}

} // namespace platform
