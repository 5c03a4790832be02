#include "platform/formats/shape_set_replace.h"

#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kRequired[] = {".shp", ".shx", ".dbf"};
constexpr const char* kSetFiles[] = {".shp", ".shx", ".dbf", ".cpg", ".qix"};

bool IsFile(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return fs::is_regular_file(status) || fs::is_symlink(status);
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Moves every file of the set there is from one base name to the other,
// noting each that moved; false at the first that does not.
bool MoveSetFiles(const std::string& from, const std::string& to, std::vector<const char*>& moved)
{
    for (const char* extension : kSetFiles) {
        if (!Exists(from + extension))
            continue;
        std::error_code error;
        fs::rename(from + extension, to + extension, error);
        if (error)
            return false;
        moved.push_back(extension);
    }
    return true;
}

} // namespace

bool ReplaceShapeSet(const std::string& newBase, const std::string& targetBase, QTemporaryDir& aside)
{
    if (!aside.isValid())
        return false;
    for (const char* extension : kRequired)
        if (!IsFile(newBase + extension))
            return false;
    // A folder of a set's name is no file of the set: moving it aside would
    // lose it with the aside folder, and no file can move in over it.
    for (const char* extension : kSetFiles)
        if (Exists(targetBase + extension) && !IsFile(targetBase + extension))
            return false;

    const std::string asideBase = aside.filePath(QStringLiteral("old")).toStdString();
    std::vector<const char*> setAside;
    std::vector<const char*> movedIn;
    if (MoveSetFiles(targetBase, asideBase, setAside) && MoveSetFiles(newBase, targetBase, movedIn))
        return true;
    for (const char* extension : movedIn)
        std::remove((targetBase + extension).c_str());
    bool restored = true;
    for (const char* extension : setAside) {
        std::error_code error;
        fs::rename(asideBase + extension, targetBase + extension, error);
        restored = restored && !error;
    }
    // An old file that could not go back must not be deleted with the folder.
    if (!restored)
        aside.setAutoRemove(false);
    return false;
}

} // namespace platform
