#pragma once
// What every tool checks about its outputs before it opens one for writing,
// the texts it reports about them; the files beside a table or Shape set
// that tell other programs how to read it (.cpg, .prj) come from the format
// layer under the same names.
//
// Sameness is decided on the files, not on the spelling of the paths: two
// paths name one file when their canonical forms agree (".." and "." parts,
// symbolic links, a doubled "/") or, where both exist, when they are the
// same file on disk (a hard link). A Shape set counts with every file it
// has or gets, so a table written beside a source table is caught too.

#include "platform/formats/shape_side_files.h"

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

using platform::CopyCodePageFile;
using platform::EsriWktOf;
using platform::kCp932CodePage;
using platform::kCp932LanguageDriver;
using platform::kUtf8CodePage;
using platform::WriteCodePageFile;
using platform::WriteProjectionFile;

} // namespace toolcommon
