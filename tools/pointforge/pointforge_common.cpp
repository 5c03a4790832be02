/*
 * Gives the converters angle decoding, a recursive file search, progress and message output, and
 * CP932 text. The functions keep no state between calls; ForwardProgress alone remembers
 * something, the last percentage shown, so Reset has to run before a new job's first Set.
 */
#include "tools/pointforge/pointforge_common.h"

#include "tools/common/tool_files.h"

#include "platform/desktop/message_box.h"
#include "platform/system/text_codec.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace pointforge {

const char kCompletedText[] = "Shapeファイルが作成しました。";
const char kNoPathsText[] = "入力/出力ファイル名は設定されません";
const char kCsvUnreadableText[] = "csvファイルが読めません。";

double DmsToDegrees(double dms)
{
    // The value is split without its sign, which is put back at the end. -353015 becomes 35
    // degrees, 30 minutes and 15 seconds, so about -35.50417.
    const double sign = dms < 0 ? -1.0 : (dms == 0 ? 0.0 : 1.0);
    const double a = std::fabs(dms) / 10000.0;
    const double d = std::trunc(a);
    const double m = (a - d) * 100.0;
    const double mm = std::trunc(m);
    const double s = (m - mm) * 100.0;
    return ((s / 60.0 + mm) / 60.0 + d) * sign;
}

using toolcommon::EndsWithNoCase;

void CollectFilesByExtension(const std::string& pattern, const std::string& extension,
                             std::vector<FilePathEntry>& list)
{
    if (pattern.size() < 3)
        return;
    // Cuts the "*.*" and keeps the slash before it, so names can be appended directly.
    const std::string folder = pattern.substr(0, pattern.size() - 3);
    std::error_code error;
    std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, error);
    if (error)
        return;
    // Local to this call, so each sub-folder numbers its files from 0 again.
    int number = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (it->is_symlink(statError) && std::filesystem::is_directory(it->path(), statError))
            continue;
        if (it->is_directory(statError)) {
            CollectFilesByExtension(folder + name + "/*.*", extension, list);
        } else if (EndsWithNoCase(name, extension)) {
            list.push_back({number++, folder + name});
        }
    }
}

bool ConfirmReplace(toolcommon::JobReporter& reporter, const std::string& shapePath)
{
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(shapePath, error)))
        return true;
    return reporter.Message(QStringLiteral("Shapeファイルがあります、削除しますか"),
                            QStringLiteral("既存ファイル削除メセージ"), MB_YESNO)
        == IDYES;
}

void ForwardProgress::Reset()
{
    // Below any percentage, so a following Set can report 0 too.
    last_ = -1;
    reporter_.SetPos(IDC_PROGRESS, 0);
}

void ForwardProgress::Set(double done, double total)
{
    const int percent = std::min(100, toolcommon::ProgressPercent(done, total));
    if (percent > last_) {
        last_ = percent;
        reporter_.SetPos(IDC_PROGRESS, percent);
    }
}

void Inform(toolcommon::JobReporter& reporter, const char* text)
{
    reporter.Message(QString::fromUtf8(text), QString(), MB_OK);
}

std::string TableText(const std::string& utf8)
{
    return platform::Utf8ToCp932Lenient(utf8);
}

} // namespace pointforge
