#pragma once
// Table and index services of the tools that combine two Shape files: the
// result schema of an overlay (the target's fields, then the overlay fields
// the target lacks), the typed copy of one attribute value, a value as text
// for output file names, and the .qix tree of a source, built when missing.

#include "platform/formats/dbf_code_page.h"
#include "platform/system/handles.h"

#include <string>
#include <vector>

namespace toolcommon {

// For each overlay field, the index of the result field that receives it.
// The result table starts as an empty copy of the target's schema (fields
// 0 to n-1); an overlay field matches the last target field of the same
// type and the same name (as decoded, so tables of different encodings
// match), and each overlay field without a
// match is added to the result in overlay order as field n, n+1, ... So an
// overlay field named like a target field but of another type becomes a
// further field of that name.
class OverlayFieldMap {
public:
    // `result` is the table written, made from the target by CloneEmptyTable.
    OverlayFieldMap(DBFHandle target, DBFHandle overlay, DBFHandle result);

    int operator[](int overlayField) const { return map_[static_cast<std::size_t>(overlayField)]; }
    int size() const { return static_cast<int>(map_.size()); }
    const std::vector<int>& Entries() const { return map_; }
    // False when the table refused one of the added fields.
    bool Complete() const { return complete_; }

private:
    std::vector<int> map_;
    bool complete_ = true;
};

// An empty table at `path` with the schema of `source`, in `encoding`
// (table_text.h; the source's own by default): names converted and cut on a
// character boundary, text fields widened where converted texts grow. With
// `hooks` (a ShapeWriteCheck's) the table's writes are watched.
platform::DbfKeeper CloneEmptyTable(DBFHandle source, const std::string& path);
platform::DbfKeeper CloneEmptyTable(DBFHandle source, const std::string& path, platform::DbfEncoding encoding,
                                    SAHooks* hooks = nullptr);

// Copies one value by the source field's type: strings (converted into the
// destination's encoding and cut to its width on a character boundary),
// integers, doubles, logicals
// and dates (their 8-character text); a NULL stays NULL, and a field of
// invalid type is written as NULL. False when a text had to be cut to fit.
bool CopyFieldValue(DBFHandle source, int sourceRecord, int sourceField, DBFHandle destination,
                    int destinationRecord, int destinationField);

// The value as text for an output file name, without blanks at either end:
// a string cut to 11 bytes on a character boundary, an integer as "%d", a
// double rounded to a whole number, a logical as its character; as UTF-8. Numbers are
// never cut, so two values never share a name. Empty for any other type,
// for a field or record outside the table, and for a NULL number.
std::string FieldValueText(DBFHandle table, int field, int record);

// Opens the .qix tree of the Shape file (its sibling in any letter case)
// into `tree` unless one is open already; whether a tree is open afterwards.
// An index that does not fit the file's records (platform::IndexFitsRecords)
// is not opened.
bool OpenQixTree(platform::QixKeeper& tree, const std::string& shapePath);

// The way every operation gets its tree: closes any open tree, opens the
// index, and when there is none (or it cannot be read or trusted) builds it and tries
// once more. False when no tree could be had.
bool OpenOrBuildQixTree(platform::QixKeeper& tree, const std::string& shapePath);

// The shapes whose index cells meet the box: a superset of those whose
// bounds meet it, to be tested exactly by the caller. None without a tree.
std::vector<int> SearchQixTree(SHPTreeDiskHandle tree, double xMin, double yMin, double xMax, double yMax);

} // namespace toolcommon
