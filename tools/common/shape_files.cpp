/*
 * Looks after the files that surround a Shape file: it builds the index, writes the projection,
 * deletes sets and folder contents, and prepares CP932 text. Sibling names come from the platform
 * helpers, while wildcard and folder work go through the file system directly. Deletions ignore
 * single failures and carry on; index and projection writers report theirs as false. No state is
 * kept between calls.
 */
#include "tools/common/shape_files.h"

#include "platform/desktop/folder_tree.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "platform/system/handles.h"
#include "platform/system/text_codec.h"

#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fnmatch.h>

namespace fs = std::filesystem;

namespace toolcommon {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

void DeleteSiblings(const std::string& shapePath, std::initializer_list<const char*> extensions)
{
    for (const char* extension : extensions) {
        // One extension can yield several files where names differ only in letter case, and each
        // is removed.
        for (const std::string& sibling : platform::FindShapeSiblings(shapePath, extension)) {
            std::error_code ec;
            fs::remove(fs::path(sibling), ec);
        }
    }
}

} // namespace

// A const array is local to its source file by default; the extern declaration in the header is
// what lets other files link to it.
const char kJgd2011PrjText[] =
    "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],"
    "PRIMEM [\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

bool BuildQixIndex(const std::string& shapePath)
{
    SAHooks hooks = platform::QuietShapeHooks();
    platform::ShpKeeper shape(platform::OpenShape(shapePath, "rb", &hooks));
    if (!shape)
        return false;
    return platform::WriteShapeIndex(shape.get(),
                                     platform::ShapeSiblingPath(shapePath, "qix", platform::SiblingCase::Lower));
}

void DeleteShapeFileSet(const std::string& shapePath)
{
    DeleteSiblings(shapePath, {"shp", "dbf", "shx", "qix", "prj"});
}

void DeleteShapeGeometryFiles(const std::string& shapePath)
{
    DeleteSiblings(shapePath, {"shp", "shx", "qix", "prj"});
}

std::string FileNameWithExtension(const char* path)
{
    if (!path)
        return {};
    const std::string text(path);
    // A drive prefix is no part of the name even without a separator after it: "C:roads.shp" gives
    // "roads.shp".
    std::size_t start = text.size() >= 2 && text[1] == ':' ? 2 : 0;
    for (std::size_t i = text.size(); i > start; --i) {
        if (IsSeparator(text[i - 1])) {
            start = i;
            break;
        }
    }
    return text.substr(start);
}

bool DeleteFilesMatching(const std::string& wildcardPath)
{
    std::size_t split = wildcardPath.size();
    while (split > 0 && !IsSeparator(wildcardPath[split - 1]))
        --split;
    const std::string folder = wildcardPath.substr(0, split);
    const std::string pattern = wildcardPath.substr(split);
    // A path ending in a separator names no files, so "out/" deletes nothing.
    if (pattern.empty())
        return false;
    bool matched = false;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder.empty() ? "." : folder), ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Without FNM_PERIOD a leading '*' also matches names that begin with a dot.
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        // Set before the type test and the removal, so a matching folder or a file that could not
        // be deleted still counts.
        matched = true;
        std::error_code typeError;
        // The entry's own type: a link goes as a link, a real folder stays.
        if (it->symlink_status(typeError).type() == fs::file_type::directory)
            continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
    return matched;
}

bool ClearFolder(const std::string& folder)
{
    std::string trimmed = folder;
    // A trailing slash makes the system follow a linked folder to its target, so the name is
    // tested without it. The size limit keeps "/" from becoming empty.
    while (trimmed.size() > 1 && IsSeparator(trimmed.back()))
        trimmed.pop_back();
    const fs::path root(trimmed);
    if (!platform::IsListableRealFolder(root))
        return false;
    platform::ClearFolderTree(root, platform::FolderTreeClear::FilesAndFolders);
    return true;
}

bool WriteJgd2011Prj(const std::string& shapePath)
{
    const std::string prjPath = platform::ShapeSiblingPath(shapePath, "prj", platform::SiblingCase::Lower);
    QSaveFile file(QString::fromStdString(prjPath));
    const qint64 size = static_cast<qint64>(std::strlen(kJgd2011PrjText));
    // The order matters: commit runs only after all bytes were accepted, and only commit replaces
    // an earlier file.
    if (!file.open(QIODevice::WriteOnly) || file.write(kJgd2011PrjText, size) != size || !file.commit()) {
        std::fputs("cannot open\n", stdout);
        std::fflush(stdout);
        return false;
    }
    return true;
}

int Utf8ToAnsi(const char* source, std::string& destination)
{
    // A null source leaves the destination as it was.
    if (!source)
        return 0;
    destination = platform::Utf8ToCp932Lenient(source, ' ');
    return 1;
}

std::string Utf8ToAnsi(const std::string& source)
{
    std::string text;
    Utf8ToAnsi(source.c_str(), text);
    return text;
}

bool AnyShapeSetFileExists(const std::string& shapePath)
{
    std::error_code ec;
    // Expects at least three characters: "a/roads.shp" gives the stem "a/roads.", to which each
    // extension is added.
    const std::string stem = shapePath.substr(0, shapePath.size() - 3);
    for (const char* extension : {"shp", "shx", "dbf"}) {
        if (std::filesystem::exists(stem + extension, ec))
            return true;
    }
    return false;
}

std::string Cp932FieldCut(std::string_view cp932, std::size_t width)
{
    // Has to walk from the start, because a second byte can have the value of a lead byte or of an
    // ASCII character. Three two-byte characters with a width of 5 stop at 4, since the next step
    // would reach 6. A lead byte at the very end counts as one byte.
    std::size_t end = 0;
    while (end < cp932.size()) {
        const std::size_t step =
            platform::IsCp932LeadByte(static_cast<unsigned char>(cp932[end])) && end + 1 < cp932.size() ? 2 : 1;
        if (end + step > width)
            break;
        end += step;
    }
    return std::string(cp932.substr(0, end));
}

} // namespace toolcommon
