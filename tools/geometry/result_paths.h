#pragma once
// The result path checks that Geofilter and Intersector make before a run:
// the old result is deleted first, so it must never lie on an input.

#include "platform/desktop/file_dialog.h"

#include <QString>

#include <string>

namespace geometry {

// Absolute, without "." or ".." parts and without a trailing separator, so
// that relative paths below a folder start with one.
std::string AbsoluteToolPath(const QString& text);

// Kinds of an input path: a folder of Shape files, one Shape file, or none.
enum class InputKind { None, File, Folder };

enum class ResultOverlap {
    None,
    Folder, // the result folder is an input folder or lies in one
    File,   // the result file is (a file of the Shape set of) an input file
};

// first is a folder or a file; second may be either or none.
ResultOverlap FindResultOverlap(const std::string& result, const std::string& first, InputKind firstKind,
                                const std::string& second, InputKind secondKind);

// The pickers of an input Shape file and of a result.
platform::FileDialogRequest ShapeInputPicker();
platform::FileDialogRequest ShapeResultPicker();

// The result first proposed for an input file: "a.shp" gives "a1.shp".
QString ProposedResultPath(const QString& input);

enum class ResultPlace { Ready, NeedsShapeFile, FolderNotCreated };

// A result that is not a ".shp" file is a folder, allowed only for a folder
// of inputs; it is created when missing.
ResultPlace PrepareResultPlace(const std::string& result, InputKind firstKind);

} // namespace geometry
