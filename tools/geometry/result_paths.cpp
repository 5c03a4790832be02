/*
 * Prepares and checks the paths of a run before it starts. Typed text is turned into absolute
 * paths without a trailing separator, and the result is compared with the inputs, so that a run
 * can be kept from writing over what it reads. The remaining functions fill the file dialogs,
 * propose a result name and create the result folder where one is needed.
 */
#include "tools/geometry/result_paths.h"

#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace geometry {

namespace {

// Resolves links in the part of the path that exists and normalises the rest, so a result that has
// not been written yet can be compared too.
fs::path Canonical(const std::string& path)
{
    std::error_code ec;
    return fs::weakly_canonical(fs::path(path), ec);
}

// The folder and name a Shape set's siblings share; the extension's case
// does not matter, since the set deletion ignores it.
fs::path SetKey(const std::string& shapePath)
{
    const fs::path canonical = Canonical(shapePath);
    return canonical.parent_path() / canonical.stem();
}

// Compares whole path components, so "/data/in2" is not inside "/data/in" although the text begins
// alike. A folder counts as inside itself.
bool Inside(const fs::path& inner, const fs::path& outer)
{
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

bool IsShapePath(const std::string& path)
{
    return toolcommon::EndsWithNoCase(path, "shp");
}

} // namespace

// Empty text stays empty instead of becoming a path based on the current folder.
std::string AbsoluteToolPath(const QString& text)
{
    if (text.isEmpty())
        return {};
    std::error_code ec;
    std::string path =
        fs::absolute(fs::path(QDir::fromNativeSeparators(text).toStdString()), ec).lexically_normal().string();
    // Relative paths are cut off by the folder's length, so "/data/in/" must become "/data/in" for
    // them to begin with a separator. The size test leaves the root "/" intact.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

ResultOverlap FindResultOverlap(const std::string& result, const std::string& first, InputKind firstKind,
                                const std::string& second, InputKind secondKind)
{
    // With a folder as input, a result folder equal to it or below it would place the outputs
    // among the files being read.
    if (firstKind == InputKind::Folder) {
        const fs::path resultPath = Canonical(result);
        const bool inFirst = Inside(resultPath, Canonical(first));
        const bool inSecond = secondKind == InputKind::Folder && Inside(resultPath, Canonical(second));
        return inFirst || inSecond ? ResultOverlap::Folder : ResultOverlap::None;
    }
    if (IsShapePath(result)) {
        const fs::path key = SetKey(result);
        // Compares folder and stem without the extension, because a result "a.shp" also writes the
        // sibling files of "a".
        if (key == SetKey(first) || (secondKind == InputKind::File && key == SetKey(second)))
            return ResultOverlap::File;
        // The same files under other names (a hard link, a linked file).
        std::vector<std::string> inputs = toolcommon::ShapeSetFiles(first);
        if (secondKind == InputKind::File) {
            const std::vector<std::string> more = toolcommon::ShapeSetFiles(second);
            inputs.insert(inputs.end(), more.begin(), more.end());
        }
        if (!toolcommon::OutputThatIsSource(toolcommon::ShapeSetFiles(result), inputs).empty())
            return ResultOverlap::File;
    }
    return ResultOverlap::None;
}

platform::FileDialogRequest ShapeInputPicker()
{
    platform::FileDialogRequest request;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = "shapeファイル (*.shp)|*.shp|全てのファイル(*.*)|*.*||";
    request.fileMustExist = true;
    return request;
}

platform::FileDialogRequest ShapeResultPicker()
{
    platform::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = "shapeファイル (*.shp)|*.shp|tifファイル (*.tif)|*.tif|全てのファイル(*.*)|*.*||";
    return request;
}

QString ProposedResultPath(const QString& input)
{
    QString proposal = input.left(std::max<qsizetype>(0, input.size() - 4));
    // The last four characters are already gone, so "/data/a.shp" is proposed as "/data/a1.shp",
    // which differs from the input.
    if (IsShapePath(input.toStdString()))
        proposal += QStringLiteral("1.shp");
    return proposal;
}

ResultPlace PrepareResultPlace(const std::string& result, InputKind firstKind)
{
    if (IsShapePath(result))
        return ResultPlace::Ready;
    if (firstKind != InputKind::Folder)
        return ResultPlace::NeedsShapeFile;
    std::error_code ec;
    // create_directories returns false for a folder that already exists, so that case is tested
    // first and not taken for a failure.
    if (!fs::is_directory(result, ec) && !fs::create_directories(result, ec))
        return ResultPlace::FolderNotCreated;
    return ResultPlace::Ready;
}

} // namespace geometry
