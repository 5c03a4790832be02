#pragma once
// Shape-set helpers of the tool programs: the quad-tree index beside a
// finished Shape file, deletion of a file set before it is written again,
// deletion by wildcard, emptying a work folder, the name part of a path, the
// JGD2011 projection file, and UTF-8 text for CP932 table fields.
//
// A Shape path is the full path of a ".shp" file. Its siblings are found
// whatever the letter case of their extension (X.SHP beside x.dbf); a
// sibling written anew gets a lower-case extension ("X.SHP" -> "X.qix").
// Nothing here shows a message; results say what happened.

#include <string>
#include <string_view>

namespace toolcommon {

// Writes the index of the Shape file beside it (depth by the shape count).
// False when the Shape file cannot be opened, the tree cannot be made or the
// index cannot be written; an index that could not be written completely
// leaves nothing behind, and an older one stays as it was.
bool BuildQixIndex(const std::string& shapePath);

// Deletes the "shp", "dbf", "shx", "qix" and "prj" siblings (in any letter
// case) of the Shape path. Other files of the same name (".cpg",
// ".shp.xml") stay.
void DeleteShapeFileSet(const std::string& shapePath);
// The same without the ".dbf", which stays.
void DeleteShapeGeometryFiles(const std::string& shapePath);

// The name with its extension ("C:\d\roads.shp" -> "roads.shp"); a null
// path gives the empty text.
std::string FileNameWithExtension(const char* path);

// Deletes every file (never a folder) of the folder whose name matches the
// wildcard of the last path component ("out/m.*"); '*' and '?' match
// without regard to letter case. True when anything matched, whether or not
// every deletion succeeded.
bool DeleteFilesMatching(const std::string& wildcardPath);

// Deletes everything inside the folder ("w" or "w/"), keeping the folder.
// Sub-folders go with their contents; a linked sub-folder is removed as a
// link and what it points at stays whole. True when the folder could be
// listed.
bool ClearFolder(const std::string& folder);

// The JGD2011 geographic projection text of a ".prj", 146 bytes, no line end.
extern const char kJgd2011PrjText[];

// Writes the ".prj" beside the Shape file (replacing one that is there).
// False, after "cannot open" on the standard output, when it cannot be
// written; a failed write leaves an earlier file as it was.
bool WriteJgd2011Prj(const std::string& shapePath);

// UTF-8 to CP932 for table fields: 1 with the converted text, where each
// character CP932 cannot hold (and each byte that is not UTF-8) becomes a
// blank; 0 for a null source.
int Utf8ToAnsi(const char* source, std::string& destination);

// The same for a text that is not null, as a value: for the logs the jobs
// write in CP932.
std::string Utf8ToAnsi(const std::string& source);

// Whether any of the .shp, .shx and .dbf of the set already exists (the
// extension of `shapePath` is three characters, which are replaced).
bool AnyShapeSetFileExists(const std::string& shapePath);

// The longest beginning of a CP932 text that fits `width` bytes without
// splitting a two-byte character. Every DBF text the tools write goes
// through it, so a cut never leaves half a character in a field.
std::string Cp932FieldCut(std::string_view cp932, std::size_t width);

} // namespace toolcommon
