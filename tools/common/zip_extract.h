#pragma once
// Safe extraction of zip archives for the tools, and the private work folder
// it extracts into. Archives come from outside: an entry whose path is
// absolute, climbs out with "..", or is a link (or any other special file)
// is never written; it is skipped and reported, as is an entry that cannot
// be read, one whose declared size exceeds the target's free space and one
// whose data grows past its declared size. An archive whose wanted entries
// together declare more than the free space, or more than 200 times the
// archive's own size (at least 64 MB), is refused whole before anything is
// written. Nothing is ever written outside the target folder.
//
// Entry names are taken as UTF-8 when they are valid UTF-8, otherwise as
// CP932 (archives made on Japanese systems). "\" separates as "/" does.

#include <optional>
#include <string>
#include <vector>

namespace toolcommon {

struct ZipEntryProblem {
    std::string entry;  // the entry's name as stored (decoded for display)
    std::string reason; // Japanese
};

struct ZipExtraction {
    bool opened = false;
    std::string error;                    // Japanese, when the archive could not be opened or was refused whole
    std::vector<std::string> written;     // full paths of the files written, in archive order
    std::vector<ZipEntryProblem> skipped; // entries refused or unreadable
};

// The entry's path below a target folder: separators unified to "/", empty
// and "." parts dropped. Nullopt for an absolute path (also "C:..."), a ".."
// part, or a name that is empty after that.
std::optional<std::string> SafeEntryPath(const std::string& name);

// Extracts into `targetFolder` (which must exist) every file entry whose name
// ends with one of `endings` without regard to letter case (".shp"), or
// every entry when `endings` is empty; entries keep their stored folders.
// Reads by entry index, so archives of more than 65535 entries are whole.
ZipExtraction ExtractZipEntries(const std::string& archivePath, const std::string& targetFolder,
                                const std::vector<std::string>& endings);

// The safe paths of the archive's file entries (as SafeEntryPath gives
// them); nullopt when the archive cannot be opened.
std::optional<std::vector<std::string>> ListZipEntries(const std::string& archivePath);

// A new folder of this run only (mode 0700, a unique name from `prefix`)
// below `parent`, which is created when missing; removed with everything in
// it when the object goes. Path() is empty when it could not be made.
class PrivateWorkFolder {
public:
    PrivateWorkFolder(const std::string& parent, const std::string& prefix);
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace toolcommon
