#pragma once
// What the viewer's Shape layers and the tool programs share about a Shape
// file set on disk: finding a sibling file (.dbf, .qix, .prj ...) whatever
// the letter case of its extension, the depth rule of a new quad-tree index,
// and writing that index so that a failed write never leaves a cut file.
//
// Paths are UTF-8. Nothing here throws or reports; results say what happened.

#include <shapefil.h>

#include <string>
#include <vector>

namespace platform {

// Which letter case a sibling that does not exist yet gets.
enum class SiblingCase {
    Lower,  // "X.SHP" -> "X.qix"
    AsPath, // the case of the path's own extension: "X.SHP" -> "X.QIX"
};

// The path with its extension (after the last dot of the name) replaced.
std::string ReplaceShapeExtension(const std::string& path, const std::string& extension);

// Every existing file of the path's folder and stem whose extension equals
// `extension` without regard to letter case ("x.DBF", "x.dbf"), in the
// order the folder lists them. Empty when there is none.
std::vector<std::string> FindShapeSiblings(const std::string& path, const char* extension);

// The sibling with `extension`: an existing one, trying first the form
// `newCase` gives, then the other plain case, then any mixed case; the form
// `newCase` gives when none exists.
std::string ShapeSiblingPath(const std::string& path, const char* extension, SiblingCase newCase);

// Depth of a new index for that many shapes: the smallest d >= 2 with
// 8 * 2^d - 8 >= count, at most 24.
int ShapeIndexDepth(long long shapeCount);

// shapelib hooks whose error printer says nothing.
SAHooks QuietShapeHooks();

// Quiet hooks for reading only, each file read whole into memory when it is
// opened: for an index searched once per record, where every search would
// otherwise seek and read the file node by node. Opening for writing fails.
SAHooks InMemoryReadHooks();

// Builds the quad-tree index of the open Shape file (2 dimensions, the
// file's own bounds, depth `depth`, or by ShapeIndexDepth when 0) and writes it to `qixPath`
// through a temporary file beside it that is renamed into place once every
// write and the close have succeeded. The file is the one shapelib's tree
// writer makes of the same tree, but memory stays at a few bytes per record
// whatever the depth; records whose header cannot be read are left out.
// False, and nothing new on disk, when the index cannot be written completely.
bool WriteShapeIndex(SHPHandle shape, const std::string& qixPath, int depth = 0);

// Whether the .qix at `qixPath` can be searched for the records of a Shape
// file holding `records` of them: well formed, every count and subtree size
// within the file, no deeper than shapelib's search reads, and every record
// number listed exactly once. One forward pass, a bit per record. An index
// that fails is to be rebuilt (WriteShapeIndex) or not used: searching it
// would hand out wrong records or miss features.
bool IndexFitsRecords(const std::string& qixPath, int records);

// The tree of the .qix when IndexFitsRecords holds for it, else null.
SHPTreeDiskHandle OpenCheckedShapeIndex(const std::string& qixPath, int records);

} // namespace platform
