/*
 * Compares output paths with source paths and words the messages for outputs that clash or cannot
 * be written. OutputThatIsSource tests each pair with IsSameFile until one matches, and its result
 * suits OutputIsSourceMessage. OutputNotWrittenMessage appends the text of WriteFailureCause,
 * which probes the disk at the time of the call instead of using the error of the failed write, so
 * the answer depends on the state it finds then.
 */
#include "tools/common/tool_outputs.h"

#include "platform/formats/shape_index.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace toolcommon {

bool IsSameFile(const std::string& a, const std::string& b)
{
    // An empty path names no file, so two empty paths are not the same either.
    if (a.empty() || b.empty())
        return false;
    std::error_code error;
    // Two existing files are compared on disk, which also catches hard links. If either is
    // missing, as an output often is before its first write, the paths are compared instead.
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        if (!error)
            return same;
    }
    std::error_code errorA;
    std::error_code errorB;
    // weakly_canonical resolves links in the part of the path that exists and only tidies the
    // rest, so it works for a file not yet created.
    const fs::path canonicalA = fs::weakly_canonical(fs::absolute(a, errorA), errorA);
    const fs::path canonicalB = fs::weakly_canonical(fs::absolute(b, errorB), errorB);
    if (errorA || errorB)
        return fs::absolute(a, errorA).lexically_normal() == fs::absolute(b, errorB).lexically_normal();
    return canonicalA == canonicalB;
}

std::string OutputThatIsSource(const std::vector<std::string>& outputs, const std::vector<std::string>& sources)
{
    for (const std::string& output : outputs) {
        for (const std::string& source : sources) {
            if (IsSameFile(output, source))
                return output;
        }
    }
    return {};
}

std::vector<std::string> ShapeSetFiles(const std::string& shapePath)
{
    // Each file once: a list that named the .shp twice would have it moved
    // aside twice and put back once.
    std::vector<std::string> files = {shapePath};
    for (const char* extension : {"shp", "shx", "dbf", "prj", "cpg", "qix"}) {
        std::string sibling = platform::ShapeSiblingPath(shapePath, extension, platform::SiblingCase::Lower);
        // The path as given is already in the list, so a sibling spelled exactly like it is
        // skipped.
        if (std::find(files.begin(), files.end(), sibling) == files.end())
            files.push_back(std::move(sibling));
    }
    return files;
}

QString OutputIsSourceMessage(const std::string& output)
{
    return QStringLiteral("出力ファイルが変換元ファイルと同じです。別のファイルを指定してください。\n")
        + QString::fromStdString(output);
}

QString OutputNotWrittenMessage(const std::string& output)
{
    return QStringLiteral("出力ファイルが作成できません。\n") + QString::fromStdString(output) + '\n'
        + WriteFailureCause(output);
}

QString WriteFailureCause(const std::string& path)
{
    // Less than this free counts as full: the write that failed needed more,
    // and a file system keeps some blocks back.
    constexpr unsigned long long kNearlyFull = 64 * 1024;
    std::error_code error;
    fs::path folder = fs::is_directory(path, error) ? fs::path(path) : fs::path(path).parent_path();
    // statvfs and access need something that exists, so this climbs to the nearest existing
    // folder: for "/data/x/y/out.shp" with only "/data" present it stops at "/data". The root is
    // its own parent, which ends the loop there.
    while (!folder.empty() && !fs::exists(folder, error) && folder != folder.parent_path())
        folder = folder.parent_path();
    const std::string where = folder.empty() ? std::string(".") : folder.string();
    struct statvfs disk {};
    const bool known = ::statvfs(where.c_str(), &disk) == 0;
    // Must come before the access test, which also fails on a read-only file system and would
    // report a lack of permission instead.
    if (known && (disk.f_flag & ST_RDONLY))
        return QStringLiteral("原因: 読み取り専用のドライブです。");
    // The second half catches a write-protected file inside a writable folder.
    if (::access(where.c_str(), W_OK) != 0 || (fs::exists(path, error) && ::access(path.c_str(), W_OK) != 0))
        return QStringLiteral("原因: 書き込みが許可されていないフォルダーまたはファイルです。");
    if (!fs::is_directory(path, error) && !fs::is_directory(fs::path(path).parent_path(), error))
        return QStringLiteral("原因: 出力先のフォルダーがありません。");
    // The cast makes the product 64 bits wide. With 4096-byte blocks, 15 free blocks (61440 bytes)
    // count as full and 16 (65536) do not.
    if (known && static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kNearlyFull)
        return QStringLiteral("原因: ディスクの空き容量が足りません。");
    return QStringLiteral("原因: 書き込み中にエラーが発生しました（ファイルの大きさの制限かディスクの障害）。");
}

} // namespace toolcommon
