/*
 * Pairs a shape file with its dbf table and passes the same check hooks to both, so one result
 * covers the two. A caller creates or opens the pair, writes through the handles, then calls
 * Close, whose return value takes in failures from the whole run.
 */
#include "tools/common/checked_shape_set.h"

#include "platform/formats/shape_open.h"
#include "tools/common/overlay_table.h"
#include "tools/common/table_text.h"

namespace toolcommon {

bool CheckedShapeSet::Create(const std::string& shapePath, int shapeType, DBFHandle like, const char* codePage)
{
    // Keeps the dot and swaps the last three characters: "out/a.shp" gives "out/a.dbf".
    const std::string table = shapePath.substr(0, shapePath.size() >= 3 ? shapePath.size() - 3 : 0) + "dbf";
    shp_.reset(SHPCreateLL(shapePath.c_str(), shapeType, check_.Hooks()));
    if (!shp_)
        return false;
    // Without a model table the new one starts with no fields; codePage is used only here.
    if (!like) {
        dbf_.reset(DBFCreateLL(table.c_str(), codePage, check_.Hooks()));
        return dbf_ != nullptr;
    }
    return ReopenChecked(table, CloneEmptyTable(like, table));
}

bool CheckedShapeSet::Create(const std::string& shapePath, int shapeType, DBFHandle like,
                             platform::DbfEncoding encoding)
{
    const std::string table = shapePath.substr(0, shapePath.size() >= 3 ? shapePath.size() - 3 : 0) + "dbf";
    shp_.reset(SHPCreateLL(shapePath.c_str(), shapeType, check_.Hooks()));
    return shp_ && ReopenChecked(table, CloneEmptyTable(like, table, encoding));
}

bool CheckedShapeSet::CreateCellResult(const std::string& shapePath, int shapeType, DBFHandle like,
                                       platform::DbfEncoding cellTexts, const std::string& valueField, bool textValue)
{
    const platform::DbfEncoding own = platform::DbfTextEncoding(like);
    // The cellTexts encoding applies only when a value field is wanted and the model is Cp932;
    // otherwise the model's own encoding stays.
    if (!Create(shapePath, shapeType, like,
                !valueField.empty() && own == platform::DbfEncoding::Cp932 ? cellTexts : own))
        return false;
    if (!valueField.empty())
        DBFAddField(Table(),
                    TableFieldName(platform::DbfEncoding::Utf8, platform::DbfTextEncoding(Table()), valueField).c_str(),
                    textValue ? FTString : FTInteger, textValue ? 25 : 10, 0);
    return true;
}

bool CheckedShapeSet::ReopenChecked(const std::string& table, platform::DbfKeeper clone)
{
    // The clone is written through shapelib's own files and closed
    // unchecked; opened again through the check, a header cut short does
    // not open, and every later write is checked.
    if (!clone)
        return false;
    // Closing comes first, so that shapelib has written the header before the table is read again.
    clone.reset();
    dbf_.reset(DBFOpenLL(table.c_str(), "rb+", check_.Hooks()));
    return dbf_ != nullptr;
}

bool CheckedShapeSet::Open(const std::string& shapePath)
{
    shp_.reset(platform::OpenShape(shapePath, "rb+", check_.Hooks()));
    // Shapelib swaps the extension for dbf itself.
    if (shp_)
        dbf_.reset(DBFOpenLL(shapePath.c_str(), "rb+", check_.Hooks()));
    return shp_ && dbf_;
}

bool CheckedShapeSet::Close()
{
    // Closing writes out pending headers and records, so the check is read only afterwards.
    shp_.reset();
    dbf_.reset();
    return !check_.Failed();
}

} // namespace toolcommon
