#include "viewer/shape/dbf_text.h"

#include "platform/number_text.h"
#include "platform/text_codec.h"

#include <algorithm>

std::string DbfDisplayText(std::string_view cp932)
{
    std::string out;
    while (!cp932.empty()) {
        std::string part;
        platform::CodecError error;
        if (platform::Cp932ToUtf8(cp932, part, &error)) {
            out += part;
            break;
        }
        // Convert what precedes the bad byte, mark it and go on after it.
        if (error.offset > 0 && platform::Cp932ToUtf8(cp932.substr(0, error.offset), part))
            out += part;
        out += "\xEF\xBF\xBD";
        cp932.remove_prefix(std::min(error.offset + 1, cp932.size()));
    }
    return out;
}

DbfFieldFacts GetDbfFieldFacts(DBFHandle dbf, int field)
{
    DbfFieldFacts facts;
    if (!dbf || field < 0 || field >= DBFGetFieldCount(dbf))
        return facts;
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    facts.type = DBFGetFieldInfo(dbf, field, name, &facts.width, &facts.decimals);
    facts.name = DbfDisplayText(name);
    return facts;
}

std::string FormatDbfValue(DBFHandle dbf, int record, int field)
{
    if (!dbf || record < 0 || record >= DBFGetRecordCount(dbf) || field < 0 || field >= DBFGetFieldCount(dbf))
        return {};
    int width = 0;
    int decimals = 0;
    switch (DBFGetFieldInfo(dbf, field, nullptr, &width, &decimals)) {
    case FTString:
    case FTDate: {
        const char* text = DBFReadStringAttribute(dbf, record, field);
        return text ? DbfDisplayText(text) : std::string();
    }
    case FTInteger:
        return std::to_string(DBFReadIntegerAttribute(dbf, record, field));
    case FTDouble:
        return platform::FixedText(DBFReadDoubleAttribute(dbf, record, field), decimals > 0 ? 6 : 0);
    case FTLogical: {
        const char* text = DBFReadLogicalAttribute(dbf, record, field);
        return text ? DbfDisplayText(text) : std::string();
    }
    default:
        return {};
    }
}

const char* DbfTypeText(DBFFieldType type)
{
    switch (type) {
    case FTString: return "Character";
    case FTInteger:
    case FTDouble: return "Numberic";
    case FTLogical: return "Logical";
    case FTDate: return "Date";
    default: return "";
    }
}
