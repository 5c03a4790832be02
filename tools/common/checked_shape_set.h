#pragma once
// A Shape set (.shp, .shx, .dbf) that a tool writes, with every write, seek,
// flush and close of its files checked: shapelib leaves some of those
// results unread and returns nothing from its closes, so a full disk would
// otherwise leave a short set behind a success. Close() says whether
// everything reached the disk.
//
// The check follows the files opened while it is the newest of its thread
// (platform::ShapeWriteCheck), so sets are made and closed one inside the
// other, as scopes are. A failed set is the caller's to name (with
// WriteFailureCause, before the files go) and to remove.

#include "platform/formats/dbf_code_page.h"
#include "platform/formats/shape_write_check.h" // before the handles: the BOOL constants first
#include "platform/system/handles.h"

#include <string>

namespace toolcommon {

class CheckedShapeSet {
public:
    CheckedShapeSet() = default;
    CheckedShapeSet(const CheckedShapeSet&) = delete;
    CheckedShapeSet& operator=(const CheckedShapeSet&) = delete;

    // A new set of the shape type whose table has the fields and code page
    // of `like`, or (for a null `like`) no fields and the code page given.
    // False when any of its files cannot be made.
    bool Create(const std::string& shapePath, int shapeType, DBFHandle like, const char* codePage = nullptr);
    // The same with the fields of `like` in a table of `encoding`; the caller
    // writes its texts in that encoding (CopyFieldValue converts).
    bool Create(const std::string& shapePath, int shapeType, DBFHandle like, platform::DbfEncoding encoding);
    // A new result of a clip by mesh cells: the fields of `like` in its own
    // encoding, or in `cellTexts` where that is CP932 and a cell's text needs
    // more, then the cell's value field `valueField` (text of 25 bytes, or an
    // integer of 10 digits) unless it is empty.
    bool CreateCellResult(const std::string& shapePath, int shapeType, DBFHandle like, platform::DbfEncoding cellTexts,
                          const std::string& valueField, bool textValue);
    // An existing set, for appending; false when it does not open.
    bool Open(const std::string& shapePath);

    SHPHandle Shape() const { return shp_.get(); }
    DBFHandle Table() const { return dbf_.get(); }
    // Whether a write failed so far; a job can stop at once.
    bool Failed() const { return check_.Failed(); }
    // Closes the files; true when every write and the closes succeeded.
    bool Close();

private:
    bool ReopenChecked(const std::string& table, platform::DbfKeeper clone);

    platform::ShapeWriteCheck check_; // first: outlives the handles below
    platform::ShpKeeper shp_;
    platform::DbfKeeper dbf_;
};

} // namespace toolcommon
