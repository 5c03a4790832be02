#pragma once
// What every tool checks about its outputs before it opens one for writing,
// the texts it reports about them, and the files beside a table or Shape
// set that tell other programs how to read it (.cpg, .prj).
//
// Sameness is decided on the files, not on the spelling of the paths: two
// paths name one file when their canonical forms agree (".." and "." parts,
// symbolic links, a doubled "/") or, where both exist, when they are the
// same file on disk (a hard link). A Shape set counts with every file it
// has or gets, so a table written beside a source table is caught too.

#include <QString>

#include <string>
#include <vector>

namespace toolcommon {

// Whether the two paths name the same file.
bool IsSameFile(const std::string& a, const std::string& b);

// The first of `outputs` that is the same file as one of `sources`; the
// empty text when there is none.
std::string OutputThatIsSource(const std::vector<std::string>& outputs, const std::vector<std::string>& sources);

// The files of the Shape set of `shapePath` (".shp" and the siblings a tool
// writes or reads beside it: .shx, .dbf, .prj, .cpg, .qix), existing ones
// in their own letter case, the others in lower case.
std::vector<std::string> ShapeSetFiles(const std::string& shapePath);

// "出力ファイルが変換元ファイルと同じです。別のファイルを指定してください。" and the path.
QString OutputIsSourceMessage(const std::string& output);

// "出力ファイルが作成できません。", the path and WriteFailureCause(): an
// output that cannot be created or written (a read-only folder, a full disk).
QString OutputNotWrittenMessage(const std::string& output);

// Why a file could not be written, as far as its folder tells: a read-only
// drive, a folder or file this user may not write, a folder that is not
// there, a full disk, or else a write that failed. Ask before a partial output is removed, as removing it
// frees the space that shows a full disk.
QString WriteFailureCause(const std::string& path);

// The language byte a CP932 table gets ("LDID/19", byte 0x13), for
// DBFCreateEx and DBFCreateLL, and the text of its .cpg.
inline constexpr const char* kCp932LanguageDriver = "LDID/19";
inline constexpr const char* kCp932CodePage = "CP932";
inline constexpr const char* kUtf8CodePage = "UTF-8";

// Writes the .cpg beside the table or Shape file (any of the set's paths)
// with `codePage`, replacing one that is there. False when it cannot be
// written completely; an earlier file then stays as it was.
bool WriteCodePageFile(const std::string& setPath, const char* codePage);

// Gives `targetSetPath` the .cpg of `sourceSetPath` (the same bytes), or
// removes a .cpg the target has when the source has none: a table copied
// from the source reads by the source's code page. False when the copy or
// the removal fails.
bool CopyCodePageFile(const std::string& sourceSetPath, const std::string& targetSetPath);

// Writes the .prj beside the Shape file with `wkt`, replacing one that is
// there; false when it cannot be written completely.
bool WriteProjectionFile(const std::string& shapePath, const std::string& wkt);

// The ESRI form of a coordinate system for a .prj: by its EPSG code when
// above 0, else by its PROJ definition. Empty when neither names a system.
std::string EsriWktOf(int epsg, const std::string& projDefinition);

} // namespace toolcommon
