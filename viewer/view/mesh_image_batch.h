#pragma once
// The batch image export over a polygon Shape file (command 62144): one
// image per polygon of its bounding rectangle, named from the polygon's
// attribute record. The settings come from CViewClipSetDlg.
//
// Each attribute value becomes exactly one path component below the chosen
// folder: an empty value, ".", "..", or one holding a separator or a NUL is
// refused with a message for that record, and a record whose file an
// earlier record of the same run wrote is not written over it but reported. The run reports at its end how many records were skipped.

#include <QString>

#include <shapefil.h>

#include <optional>
#include <string>

class CMapView;

struct ViewClipSettings {
    std::string ShapeFilePath;
    std::string OutputFolder;
    int FolderFieldIndex1 = -1; // below 0: no sub-folder
    int FolderFieldIndex2 = -1;
    std::string NameFieldName;
    int NameFieldIndex = -1;
};

// The value of field `field` of record `record` as a name part: the text of
// a character field, "%d" of an integer, "%.0f" of a real; empty for an
// absent table or field.
std::string FieldValue(DBFHandle dbf, int record, int field);

// One attribute value as a file or folder name; nullopt when it cannot be one.
std::optional<std::string> SafePathComponent(const std::string& value);

// Runs the batch on the view; the number of images written.
int RunMeshImageBatch(CMapView& view, const ViewClipSettings& settings);
