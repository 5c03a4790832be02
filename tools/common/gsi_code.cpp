/*
 * Walks a source folder recursively to collect the files whose names a filter accepts, and writes
 * collected names to a text file. The public scans share one walk, which appends to the caller's
 * array and tracks the folders it is currently inside by device and inode.
 */
#include "tools/common/gsi_code.h"

#include "tools/common/tool_files.h"

#include <QSaveFile>
#include <QString>

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace toolcommon {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

void Scan(const std::string& folder, const SourceNameFilter& accept, GsiCodeArray& codes,
          std::set<FolderId>& open)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return;
    // Folders reached through links may lead back up the tree; entering one
    // that is already open would never end.
    const FolderId id{info.st_dev, info.st_ino};
    // `open` holds only the folders on the current path, not all those visited, so a folder
    // reachable by two separate routes is listed twice.
    if (!open.insert(id).second)
        return;

    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    // Errors end the loop instead of throwing, and entries already found stay in the array.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (it->is_directory(typeError))
            Scan(folder + "/" + name, accept, codes, open);
        else if (accept(name))
            codes.push_back(GsiCode{0, folder, name});
    }
    open.erase(id);
}

} // namespace

void ScanSourceFolder(const std::string& folder, const std::string& ending, GsiCodeArray& codes)
{
    ScanSourceFolder(folder, EndingFilter({ending}), codes);
}

// The filter owns its endings and may outlive the caller's list; with no endings it accepts
// nothing.
SourceNameFilter EndingFilter(std::vector<std::string> endings)
{
    return [endings = std::move(endings)](const std::string& name) {
        for (const std::string& ending : endings) {
            if (EndsWithNoCase(name, ending))
                return true;
        }
        return false;
    };
}

void ScanSourceFolder(const std::string& folder, const SourceNameFilter& accept, GsiCodeArray& codes)
{
    std::string root = folder;
    // "/data//" becomes "/data", while "/" stays whole.
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\'))
        root.pop_back();
    std::set<FolderId> open;
    Scan(root, accept, codes, open);
}

bool WriteNameList(const std::string& path, const GsiCodeArray& codes)
{
    QSaveFile list(QString::fromStdString(path));
    if (!list.open(QIODevice::WriteOnly))
        return false;
    bool ok = true;
    for (const GsiCode& entry : codes) {
        const QByteArray line = QByteArray::fromStdString(entry.name) + "\r\n";
        ok = ok && list.write(line) == line.size();
    }
    // Without the commit, QSaveFile discards its temporary file and the older list remains.
    return ok && list.commit();
}

} // namespace toolcommon
