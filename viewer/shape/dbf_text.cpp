/*
 * Turns the cells and field descriptions of an open shapelib table into UTF-8 text for the screen.
 * The readers check handle and indices before they touch the table, then pass stored bytes through
 * DbfDisplayText, which looks up the table's encoding on every call.
 */
#include "viewer/shape/dbf_text.h"

#include "platform/formats/dbf_code_page.h"
#include "platform/system/number_text.h"


std::string DbfDisplayText(DBFHandle dbf, std::string_view text)
{
    return platform::DbfDisplayText(platform::DbfTextEncoding(dbf), text);
}

DbfFieldFacts GetDbfFieldFacts(DBFHandle dbf, int field)
{
    DbfFieldFacts facts;
    if (!dbf || field < 0 || field >= DBFGetFieldCount(dbf))
        return facts;
    // One byte more than the longest name shapelib copies, for the closing null.
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    facts.type = DBFGetFieldInfo(dbf, field, name, &facts.width, &facts.decimals);
    facts.name = DbfDisplayText(dbf, name);
    return facts;
}

std::string FormatDbfValue(DBFHandle dbf, int record, int field)
{
    if (!dbf || record < 0 || record >= DBFGetRecordCount(dbf) || field < 0 || field >= DBFGetFieldCount(dbf))
        return {};
    // A missing number is no zero, nor the stars it is stored as.
    if (DBFIsAttributeNULL(dbf, record, field))
        return {};
    int width = 0;
    int decimals = 0;
    switch (DBFGetFieldInfo(dbf, field, nullptr, &width, &decimals)) {
    case FTString:
    case FTDate: {
        // Shapelib hands out a buffer of its own that a later read may overwrite, so the text is
        // turned into a string at once.
        const char* text = DBFReadStringAttribute(dbf, record, field);
        return text ? DbfDisplayText(dbf, text) : std::string();
    }
    case FTInteger:
        return std::to_string(DBFReadIntegerAttribute(dbf, record, field));
    case FTDouble:
        // The field's decimal count only chooses between six places and none: 1.5 in a field with
        // two decimals shows as 1.500000.
        return platform::FixedText(DBFReadDoubleAttribute(dbf, record, field), decimals > 0 ? 6 : 0);
    case FTLogical: {
        const char* text = DBFReadLogicalAttribute(dbf, record, field);
        return text ? DbfDisplayText(dbf, text) : std::string();
    }
    default:
        return {};
    }
}

std::string DbfLabelText(DBFHandle dbf, int record, int field)
{
    if (!dbf || record < 0 || record >= DBFGetRecordCount(dbf) || field < 0 || field >= DBFGetFieldCount(dbf)
        || DBFIsAttributeNULL(dbf, record, field))
        return {};
    // Reading every type as a string skips the conversion in FormatDbfValue, so a real stored as
    // 1.50 keeps that form in a label.
    const char* text = DBFReadStringAttribute(dbf, record, field);
    return text ? DbfDisplayText(dbf, text) : std::string();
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
