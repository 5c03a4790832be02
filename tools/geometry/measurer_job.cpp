/*
 * Runs the measuring of a list of Shape sets and words the result for the user. For each selected
 * entry RunMeasureJob opens the source to learn its shape type, has CopyShapeSet copy the set
 * unless it is measured in place, and passes the path to the measuring function for that type. The
 * first failure ends the run with result 0, and the problems collected in the outcome's counts
 * later become lines of MeasureEndMessage.
 */
#include "tools/geometry/measurer_job.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"

#include <QString>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace geometry {

namespace {

// Replaces the last three characters, so the path must end in a three-letter extension:
// "out/roads.shp" with "dbf" gives "out/roads.dbf".
std::string WithEnding(const std::string& path, const char* ending)
{
    return path.substr(0, path.size() - 3) + ending;
}

// The source's sibling of the ending in whatever case it was stored.
std::string SourceSibling(const std::string& shapePath, const char* ending)
{
    // With no sibling found the composed name is returned, which gives CopyShapeSet a path to test
    // and report as missing.
    const std::vector<std::string> found = platform::FindShapeSiblings(shapePath, ending);
    return found.empty() ? WithEnding(shapePath, ending) : found.front();
}

// Uses the error_code form, so a full disk or a refused folder comes back as false instead of an
// exception.
bool CopyOver(const std::string& from, const std::string& to)
{
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// The two failures need different handling: SourceMissing is returned before anything is written,
// while OutputFailed may leave part of a set behind for the caller to delete.
enum class CopyResult { Copied, SourceMissing, OutputFailed };

// Works in two passes. The list of copies is completed first, so a missing .dbf or .shx is found
// while the destination is still untouched.
CopyResult CopyShapeSet(const std::string& source, const std::string& destination)
{
    std::vector<std::pair<std::string, std::string>> copies;
    for (const char* ending : {"shp", "dbf", "shx"}) {
        const std::string from = std::string(ending) == "shp" ? source : SourceSibling(source, ending);
        std::error_code ec;
        if (!fs::is_regular_file(from, ec))
            return CopyResult::SourceMissing;
        copies.emplace_back(from, WithEnding(destination, ending));
    }
    // Without them the copy would lose its coordinate system and code page.
    for (const char* ending : {"prj", "cpg"}) {
        // These two are optional, so an absent one is passed over instead of failing the copy.
        const std::vector<std::string> found = platform::FindShapeSiblings(source, ending);
        if (!found.empty())
            copies.emplace_back(found.front(), WithEnding(destination, ending));
    }
    for (const auto& [from, to] : copies) {
        if (!CopyOver(from, to))
            return CopyResult::OutputFailed;
    }
    // An index of an earlier copy would not match the new data.
    for (const std::string& qix : platform::FindShapeSiblings(destination, "qix")) {
        std::error_code ec;
        fs::remove(qix, ec);
    }
    return CopyResult::Copied;
}

} // namespace

// Handles entries in list order and returns at the first failure. A cancel returns with result
// still 1, so the caller has to learn of it from the reporter to choose the status for
// MeasureEndMessage.
MeasureOutcome RunMeasureJob(const MeasureJob& job, toolcommon::JobReporter& reporter)
{
    MeasureOutcome outcome;
    const int n = static_cast<int>(job.jobs.size());
    for (int i = 0; i < n; ++i) {
        const toolcommon::GsiCode& entry = job.jobs[static_cast<std::size_t>(i)];
        if (entry.selected <= 0)
            continue;
        const std::string source = entry.folder + "/" + entry.name;
        std::string destination = job.outputFolder;
        // "/out" and "/out/" both lead to "/out/roads.shp".
        if (destination.empty() || destination.back() != '/')
            destination += '/';
        destination += entry.name;

        // A set that does not open (a cut .shx) or holds no kind measured
        // is named with its cause, before anything is copied for it.
        int shapeType = SHPT_NULL;
        SAHooks hooks = platform::QuietShapeHooks();
        if (SHPHandle shape = platform::OpenShape(source, "rb", &hooks)) {
            SHPGetInfo(shape, nullptr, &shapeType, nullptr, nullptr);
            // Closed again before copying; this handle serves only to read the shape type.
            SHPClose(shape);
        } else {
            outcome.counts.damage.push_back("「" + source +
                                            "」をShapeファイルとして開けません(.shp か .shx が欠けているか、切れているか壊れています)。");
            outcome.result = 0;
            return outcome;
        }
        // Only the plain types pass. A PolygonZ set, for example, has type 15 and is refused with
        // that number in the message.
        if (shapeType != SHPT_POLYGON && shapeType != SHPT_ARC && shapeType != SHPT_POINT) {
            outcome.counts.damage.push_back("「" + source + "」は点・線・面のShapeファイルではないため計測できません(種類 " +
                                            std::to_string(shapeType) + ")。");
            outcome.result = 0;
            return outcome;
        }

        std::string measured = destination;
        // Any file of the output set that is the source's means the set is
        // the source: measured in place, never copied over itself.
        const bool inPlace = !toolcommon::OutputThatIsSource(toolcommon::ShapeSetFiles(destination),
                                                             toolcommon::ShapeSetFiles(source))
                                  .empty();
        // A name without the shp ending is measured where it is, because CopyShapeSet forms its
        // output names by exchanging the last three characters.
        const bool measureSource = inPlace || !toolcommon::EndsWithNoCase(source, "shp");
        const CopyResult copied = measureSource ? CopyResult::Copied : CopyShapeSet(source, destination);
        if (measureSource) {
            measured = source;
        } else if (copied != CopyResult::Copied) {
            // A missing source and an unwritable output get different texts, since the user has to
            // look in different places.
            reporter.Message(copied == CopyResult::SourceMissing ? QStringLiteral("変換元のファイルが準備できません")
                                                                 : toolcommon::OutputNotWrittenMessage(destination),
                             QStringLiteral("エラーメセージ"), MB_OK);
            // A copy cut short (a full disk) would read as a smaller set.
            if (copied == CopyResult::OutputFailed)
                toolcommon::DeleteShapeFileSet(destination);
            outcome.result = 0;
            return outcome;
        }

        // Stays 0, a failure, unless a measuring function reports success. The type test above
        // leaves only the three cases below.
        int result = 0;
        switch (shapeType) {
        case SHPT_POLYGON:
            result = MeasurePolygons(measured, reporter, outcome.counts);
            break;
        case SHPT_ARC:
            result = MeasurePolylines(measured, reporter, outcome.counts);
            break;
        case SHPT_POINT:
            result = MeasurePoints(measured, reporter, outcome.counts);
            break;
        default:
            break;
        }
        // The comparison with source protects the user's own files: a set measured in place is
        // kept after a failure, only a copy is deleted.
        if (result == 0) {
            // A copy left without its measures would pass for a measured set.
            if (measured != source)
                toolcommon::DeleteShapeFileSet(measured);
            outcome.result = 0;
            return outcome;
        }
        // Asked only after a file is complete, so a cancel leaves no half-measured copy and the
        // files finished so far stay.
        if (reporter.CancelRequested())
            return outcome;
        // Counts positions in the whole list, skipped entries included: if only the second of four
        // entries is selected, the text shows 2/4.
        reporter.SetText(kMeasureOverallText, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                                                  .arg(i + 1)
                                                  .arg(n)
                                                  .arg(QString::fromStdString(entry.name)));
        reporter.SetPos(kMeasureOverallBar, toolcommon::ProgressPercent(i + 1, n));
    }
    return outcome;
}

// The first line follows the status, and the collected problems come after it whatever the status.
// A finished run with any damage line or any record without values gets the wording that announces
// problems.
QString MeasureEndMessage(int status, const MeasureOutcome& outcome)
{
    // A run that left records without values did not succeed wholly.
    const bool lacking = outcome.counts.recordsWithoutValues > 0 || !outcome.counts.damage.empty();
    QString message = status == 1 && !lacking ? QStringLiteral("計算が終了しました。")
                      : status == 1           ? QStringLiteral("計算を終えましたが、次の問題がありました。")
                      : status == -1          ? QStringLiteral("ユーザーがキャンセルしました。")
                                              : QStringLiteral("計算エラー。");
    for (const std::string& line : outcome.counts.damage)
        message += QStringLiteral("\n") + QString::fromStdString(line);
    if (outcome.counts.recordsWithoutValues > 0) {
        message += QStringLiteral("\n計算できなかったため %1 件のレコードに値を書き込みませんでした。")
                       .arg(outcome.counts.recordsWithoutValues);
        // firstError is filled only from a GEOS error. Records that could not be read are counted
        // without one, so the count may stand alone.
        if (!outcome.counts.firstError.empty())
            message += QStringLiteral("\n") + QString::fromStdString(outcome.counts.firstError);
    }
    return message;
}

} // namespace geometry
