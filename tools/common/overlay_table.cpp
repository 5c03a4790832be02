/*
 * Builds the attribute table of a combined Shape file, copies values into it and finds candidate
 * shapes through a .qix tree. The empty clone has to come first: the field map appends the
 * overlay's unmatched fields to it, and the map's entries then serve as destination field numbers
 * for the value copy. Names, widths and texts are converted from the source table's encoding to
 * the destination's along the way. A tree lives in a keeper owned by the caller, who opens or
 * builds it before searching.
 */
#include "tools/common/overlay_table.h"

#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "platform/system/text_codec.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toolcommon {

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

// Works in two passes: the first gives every overlay field its result index, the second adds the
// fields that got a new one. With 3 target fields and 3 overlay fields, of which only the second
// matches target field 1, the map is 3, 1, 4. Without a target or an overlay the map stays empty
// and Complete() stays true.
OverlayFieldMap::OverlayFieldMap(DBFHandle target, DBFHandle overlay, DBFHandle result)
{
    if (!target || !overlay)
        return;
    const int targetCount = DBFGetFieldCount(target);
    const int overlayCount = DBFGetFieldCount(overlay);
    int next = targetCount - 1;
    std::vector<std::string> targetNames;
    for (int i = 0; i < targetCount; ++i)
        targetNames.push_back(platform::DbfFieldName(target, i));
    for (int j = 0; j < overlayCount; ++j) {
        const DBFFieldType type = DBFGetFieldInfo(overlay, j, nullptr, nullptr, nullptr);
        const std::string name = platform::DbfFieldName(overlay, j);
        int entry = -1;
        for (int i = 0; i < targetCount; ++i) {
            // The scan runs on after a match, which is what makes the last of several equal target
            // fields win.
            if (DBFGetFieldInfo(target, i, nullptr, nullptr, nullptr) == type &&
                targetNames[static_cast<std::size_t>(i)] == name)
                entry = i;
        }
        if (entry == -1)
            entry = ++next;
        map_.push_back(entry);
    }
    const platform::DbfEncoding from = platform::DbfTextEncoding(overlay);
    const platform::DbfEncoding to = platform::DbfTextEncoding(result);
    char name[XBASE_FLDNAME_LEN_READ + 1];
    for (int j = 0; j < overlayCount; ++j) {
        // Matched fields are in the result already, from the clone. The others are added in the
        // order they were numbered, so the position each one gets equals its map entry, provided
        // the result held exactly the target's fields and none is refused.
        if (map_[static_cast<std::size_t>(j)] < targetCount)
            continue;
        int width = 0;
        int decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(overlay, j, name, &width, &decimals);
        if (type == FTString)
            width = ConvertedTextWidth(from, to, width);
        // The native type letter is passed on because DBFFieldType is coarser: N and F columns
        // both read as integer or double, and only the letter keeps them apart. A missing result
        // counts as a refusal.
        if (!result || DBFAddNativeFieldType(result, TableFieldName(from, to, name).c_str(),
                                             DBFGetNativeFieldType(overlay, j), width, decimals) < 0)
            complete_ = false;
    }
}

platform::DbfKeeper CloneEmptyTable(DBFHandle source, const std::string& path)
{
    return CloneEmptyTable(source, path, platform::DbfTextEncoding(source));
}

platform::DbfKeeper CloneEmptyTable(DBFHandle source, const std::string& path, platform::DbfEncoding encoding,
                                    SAHooks* hooks)
{
    if (!source)
        return nullptr;
    platform::DbfKeeper table(hooks ? DBFCreateLL(path.c_str(), LanguageDriverOf(encoding), hooks)
                                    : DBFCreateEx(path.c_str(), LanguageDriverOf(encoding)));
    if (!table || !WriteCodePageFile(path, CodePageOf(encoding)))
        return nullptr;
    const platform::DbfEncoding from = platform::DbfTextEncoding(source);
    char name[XBASE_FLDNAME_LEN_READ + 1];
    for (int f = 0; f < DBFGetFieldCount(source); ++f) {
        int width = 0;
        int decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(source, f, name, &width, &decimals);
        if (type == FTString)
            width = ConvertedTextWidth(from, encoding, width);
        // Fields go in by source order, so the source's field numbers hold in the clone;
        // OverlayFieldMap relies on that for its matched entries.
        if (DBFAddNativeFieldType(table.get(), TableFieldName(from, encoding, name).c_str(),
                                  DBFGetNativeFieldType(source, f), width, decimals) < 0)
            return nullptr;
    }
    return table;
}

bool CopyFieldValue(DBFHandle source, int sourceRecord, int sourceField, DBFHandle destination,
                    int destinationRecord, int destinationField)
{
    const DBFFieldType type = DBFGetFieldInfo(source, sourceField, nullptr, nullptr, nullptr);
    // shapelib also reports a blank text field as NULL, so empty strings are written here and not
    // in the string case below.
    if (type == FTInvalid || DBFIsAttributeNULL(source, sourceRecord, sourceField)) {
        DBFWriteNULLAttribute(destination, destinationRecord, destinationField);
        return true;
    }
    switch (type) {
    case FTString: {
        // A narrower destination would otherwise be cut mid-character.
        int width = 0;
        DBFGetFieldInfo(destination, destinationField, nullptr, &width, nullptr);
        const char* value = DBFReadStringAttribute(source, sourceRecord, sourceField);
        const platform::DbfEncoding from = platform::DbfTextEncoding(source);
        const platform::DbfEncoding to = platform::DbfTextEncoding(destination);
        std::string text;
        if (!platform::DbfConvertText(from, to, value ? value : "", text))
            text = TableText(to, platform::DisplayText(from, value ? value : ""), static_cast<std::size_t>(width));
        // The guard keeps a negative width from turning into a huge unsigned one. Three two-byte
        // characters in a field of 5 bytes are cut to 4 bytes, and the size comparison below then
        // returns false.
        const std::string cut = platform::CutText(to, text, static_cast<std::size_t>(width > 0 ? width : 0));
        DBFWriteStringAttribute(destination, destinationRecord, destinationField, cut.c_str());
        return cut.size() == text.size();
    }
    case FTInteger:
        DBFWriteIntegerAttribute(destination, destinationRecord, destinationField,
                                 DBFReadIntegerAttribute(source, sourceRecord, sourceField));
        break;
    case FTDouble:
        DBFWriteDoubleAttribute(destination, destinationRecord, destinationField,
                                DBFReadDoubleAttribute(source, sourceRecord, sourceField));
        break;
    case FTLogical: {
        const char* value = DBFReadLogicalAttribute(source, sourceRecord, sourceField);
        DBFWriteLogicalAttribute(destination, destinationRecord, destinationField, value && *value ? *value : '?');
        break;
    }
    case FTDate: {
        // shapelib's string writer formats a date field as a number; the
        // 8 characters go in as they are.
        const char* value = DBFReadStringAttribute(source, sourceRecord, sourceField);
        std::string date = value ? value : "";
        // A DBF date is 8 characters, YYYYMMDD; short text is padded with blanks and longer text
        // cut, so exactly 8 go in.
        date.resize(8, ' ');
        DBFWriteAttributeDirectly(destination, destinationRecord, destinationField, date.data());
        break;
    }
    default:
        DBFWriteNULLAttribute(destination, destinationRecord, destinationField);
        break;
    }
    return true;
}

std::string FieldValueText(DBFHandle table, int field, int record)
{
    if (!table || field < 0 || field >= DBFGetFieldCount(table) || record < 0 || record >= DBFGetRecordCount(table))
        return {};
    const DBFFieldType type = DBFGetFieldInfo(table, field, nullptr, nullptr, nullptr);
    if (type != FTString && DBFIsAttributeNULL(table, record, field))
        return {};
    char buffer[64];
    switch (type) {
    case FTString: {
        const char* value = DBFReadStringAttribute(table, record, field);
        const platform::DbfEncoding encoding = platform::DbfTextEncoding(table);
        // Cut first and trimmed after, because the cut can leave a blank at the end: "NORTH ROAD
        // EAST" is cut to "NORTH ROAD " and becomes "NORTH ROAD".
        const std::string text = Trimmed(platform::CutText(encoding, value ? value : "", 11));
        std::string utf8;
        if (platform::DbfTextToUtf8(encoding, text, utf8))
            return utf8;
        // Bytes not valid in the table cannot name a file faithfully; keep the ASCII.
        for (const char c : text)
            utf8 += static_cast<unsigned char>(c) < 0x80 ? c : '_';
        return utf8;
    }
    case FTInteger:
        std::snprintf(buffer, sizeof buffer, "%d", DBFReadIntegerAttribute(table, record, field));
        return Trimmed(buffer);
    case FTDouble:
        std::snprintf(buffer, sizeof buffer, "%10.0f", DBFReadDoubleAttribute(table, record, field));
        return Trimmed(buffer);
    case FTLogical: {
        const char* value = DBFReadLogicalAttribute(table, record, field);
        return Trimmed(std::string(value && *value ? 1 : 0, value && *value ? *value : ' '));
    }
    default:
        return {};
    }
}

namespace {

// `checked` false for an index this run has just built: it leaves out the
// records that do not read, which the check would take for a hostile index.
bool OpenQixFile(platform::QixKeeper& tree, const std::string& shapePath, bool checked)
{
    // An open tree is kept without asking which file it belongs to, so a caller moving on to
    // another Shape file must reset the keeper first.
    if (tree)
        return true;
    const std::vector<std::string> found = platform::FindShapeSiblings(shapePath, "qix");
    if (found.empty())
        return false;
    const std::string qix = platform::ShapeSiblingPath(shapePath, "qix", platform::SiblingCase::Lower);
    SAHooks hooks = platform::QuietShapeHooks();
    if (!checked) {
        SAHooks whole = platform::InMemoryReadHooks();
        tree.reset(SHPOpenDiskTree(qix.c_str(), &whole));
        return tree != nullptr;
    }
    // Opened only for its record count, which the index is checked against.
    const platform::ShpKeeper shape(platform::OpenShape(shapePath, "rb", &hooks));
    if (!shape)
        return false;
    int records = 0;
    SHPGetInfo(shape.get(), &records, nullptr, nullptr, nullptr);
    // Searching trusts the index whole: a hostile one would find the wrong
    // records or none, so it is not opened and the caller builds a new one.
    tree.reset(platform::OpenCheckedShapeIndex(qix, records));
    return tree != nullptr;
}

} // namespace

bool OpenQixTree(platform::QixKeeper& tree, const std::string& shapePath)
{
    return OpenQixFile(tree, shapePath, true);
}

bool OpenOrBuildQixTree(platform::QixKeeper& tree, const std::string& shapePath)
{
    // OpenQixFile returns at once on an open tree, which may belong to another Shape file.
    tree.reset();
    if (OpenQixTree(tree, shapePath))
        return true;
    // The second attempt skips the check; with it, a file holding unreadable records could be
    // refused again right after its index was built.
    return BuildQixIndex(shapePath) && OpenQixFile(tree, shapePath, false);
}

std::vector<int> SearchQixTree(SHPTreeDiskHandle tree, double xMin, double yMin, double xMax, double yMax)
{
    std::vector<int> ids;
    if (!tree)
        return ids;
    double min[4] = {xMin, yMin, 0.0, 0.0};
    double max[4] = {xMax, yMax, 0.0, 0.0};
    int count = 0;
    int* found = SHPSearchDiskTreeEx(tree, min, max, &count);
    // shapelib allocates the array and leaves it to the caller to free. The release depends on the
    // pointer and not on the count, since an array can come with no hits.
    if (found) {
        ids.assign(found, found + (count > 0 ? count : 0));
        std::free(found);
    }
    return ids;
}

} // namespace toolcommon
