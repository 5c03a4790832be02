/*
 * Runs a whole-file conversion of a Shape set, an image or a point text file, chosen by the job's
 * kind. Each job first refuses a target that is one of its own source files, then sets the run
 * state and reports through the JobReporter. The Shape job moves the vertices itself and builds
 * its output under temporary names that are renamed at the end, while the image and text jobs
 * translate the settings and hand the work to ImageConv and ConvertPointTextFile. Counts of
 * fallback points and unreadable lines travel back in PointTextCounts, from which the closing text
 * is made.
 */
#include "tools/conversion/datumtools/datum_file_jobs.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "tools/common/job_reporter.h"
#include "tools/common/source_records.h"
#include "tools/common/tool_outputs.h"
#include "tools/conversion/image_conv.h"
#include "tools/raster/geotiff_epsg_keys.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace datumtools {

namespace {

// A path of the job with its siblings where the job converts Shape sets.
std::vector<std::string> FilesOf(const DatumFileJob& job, const std::string& path)
{
    return job.kind == JobKind::Shape ? toolcommon::ShapeSetFiles(path) : std::vector<std::string>{path};
}

// Lowercases the last three characters, so "data.TIF" gives "tif"; a shorter path is taken whole.
// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes of Japanese file names can be as plain char.
std::string LowerTail(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail;
}

// Keeps the dot: "roads.shp" gives "roads.", to which callers append an ending without one. A path
// under three characters gives an empty stem.
std::string WithoutLastThree(const std::string& path)
{
    return path.size() >= 3 ? path.substr(0, path.size() - 3) : std::string();
}

// The error_code overload keeps a missing file or a failed removal from throwing, which matters
// because a destructor calls this.
void Remove(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// A Shape set written under a temporary name in the target's folder.
class ShapeSetInProgress {
public:
    explicit ShapeSetInProgress(const std::string& target)
        : finalStem_(WithoutLastThree(target))
    {
        // For target "/d/roads.shp" and process 1234 the stem becomes "/d/~1234_roads.". Staying
        // in the target's folder lets Commit use a plain rename, which cannot cross file systems,
        // and the process number keeps two running programs apart.
        const std::filesystem::path t(target);
        const std::string name = t.filename().string();
        const std::string folder = t.has_parent_path() ? t.parent_path().string() + "/" : std::string();
        tempStem_ = folder + "~" + std::to_string(::getpid()) + "_" + WithoutLastThree(name);
    }
    // Covers every early return of the job: whatever was written under the temporary stem goes,
    // and endings that were never created do no harm.
    ~ShapeSetInProgress()
    {
        if (!committed_)
            for (const char* ending : {"shp", "shx", "dbf"})
                Remove(tempStem_ + ending);
    }

    std::string Temp(const char* ending) const { return tempStem_ + ending; }

    // The written set replaces the old one; its stale index and projection
    // file go, as they described the old shapes.
    bool Commit(bool withDbf)
    {
        std::error_code ec;
        std::vector<const char*> endings{"shp", "shx"};
        if (withDbf)
            endings.push_back("dbf");
        for (const char* ending : endings) {
            std::filesystem::rename(tempStem_ + ending, finalStem_ + ending, ec);
            if (ec)
                return false;
        }
        // Set after the last rename, so that after a failure among them the destructor still
        // clears the temporary files that remain.
        committed_ = true;
        for (const char* stale : {"qix", "prj"})
            for (const std::string& path : platform::FindShapeSiblings(finalStem_ + "shp", stale))
                Remove(path);
        return true;
    }

private:
    std::string finalStem_;
    std::string tempStem_;
    bool committed_ = false;
};

void ShowError(toolcommon::JobReporter& reporter, const char* text)
{
    reporter.Message(QString::fromUtf8(text), QStringLiteral("エラーメセージ"), MB_OK);
}

// True, after the message, when the target is a file of the source.
bool RefusedAsSource(const DatumFileJob& job, toolcommon::JobReporter& reporter)
{
    // Both jobs and dialog use the same comparison, and the jobs make it before any output is
    // opened, because writing over a source would destroy the data still to be read.
    const std::string same = TargetThatIsSource(job);
    if (same.empty())
        return false;
    reporter.Message(toolcommon::OutputIsSourceMessage(same), QStringLiteral("エラーメセージ"), MB_OK);
    return true;
}

} // namespace

// Both paths are widened by the same job kind, so for a Shape job a clash on any sibling counts,
// not just one on the .shp itself.
std::string TargetThatIsSource(const DatumFileJob& job)
{
    return toolcommon::OutputThatIsSource(FilesOf(job, job.target), FilesOf(job, job.source));
}

std::vector<std::string> TargetFilesThere(const DatumFileJob& job)
{
    std::vector<std::string> there;
    if (job.target.empty())
        return there;
    for (const std::string& path : FilesOf(job, job.target)) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose destination is gone still
        // counts as a file that is there.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            there.push_back(path);
    }
    return there;
}

// The kind depends on the last three characters in any case, while the stem drops four, the dot
// included. "notes.txt" becomes "notes1.txt"; an unknown ending makes a text job whose proposal is
// the bare stem. A source under four characters has an empty stem.
std::string ProposeTarget(const std::string& source, JobKind& kind)
{
    const std::string tail = LowerTail(source);
    const std::string stem = source.size() >= 4 ? source.substr(0, source.size() - 4) : std::string();
    if (tail == "shp") {
        kind = JobKind::Shape;
        return stem + "1.shp";
    }
    if (tail == "tif") {
        kind = JobKind::Image;
        return stem + "1.tif";
    }
    kind = JobKind::Text;
    return tail == "txt" ? stem + "1.txt" : stem;
}

int OutputEpsgCode(const DatumToolVariant& variant, conversion::FileConversionMode mode, int direction,
                   int zone)
{
    const bool forward = direction >= 0;
    if (mode == conversion::FileConversionMode::LatLonToLatLon ||
        mode == conversion::FileConversionMode::PlaneToLatLon)
        return forward ? variant.geographicForward : variant.geographicReverse;
    // The base is the code just below that of zone 1, so zone 10 gives base + 10. The zone is not
    // checked here.
    return (forward ? variant.planeForwardBase : variant.planeReverseBase) + zone;
}

// Copies the attribute table, rewrites each shape with moved vertices in the same order, closes
// the files and only then renames the set into place. The projection and code page files follow
// last. Returns 1 for success and 0 after a message.
int ConvertShapeFile(const DatumFileJob& job, toolcommon::JobReporter& reporter, conversion::PointTextCounts* counts)
{
    conversion::PointTextCounts met;
    if (RefusedAsSource(job, reporter))
        return 0;
    reporter.RunState().store(toolcommon::kRunStateRunning);
    reporter.SetText(kProgressTextId, QStringLiteral("変換先のShapeファイルコピー中..."));
    // Declared before the shapelib handles and thus destroyed after them, so on an early return
    // the files are closed before the temporary ones are removed.
    ShapeSetInProgress output(job.target);
    // A source whose name does not end in shp is converted without a table; the dbf and code page
    // steps are then passed over.
    const bool withDbf = LowerTail(job.source) == "shp";
    const auto notWritten = [&] {
        reporter.Message(QStringLiteral("変換先のファイルが作成できません\n") + QString::fromStdString(job.target) + '\n'
                             + toolcommon::WriteFailureCause(job.target),
                         QStringLiteral("エラーメセージ"), MB_OK);
    };
    if (withDbf) {
        std::error_code ec;
        const std::string table = WithoutLastThree(job.source) + "dbf";
        if (!std::filesystem::is_regular_file(table, ec)) {
            ShowError(reporter, ("変換元のファイルが準備できません\n" + job.source).c_str());
            return 0;
        }
        std::filesystem::copy_file(table, output.Temp("dbf"), std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            notWritten();
            return 0;
        }
    }
    reporter.SetText(kCaptionId, QStringLiteral("Shapeファイルの投影変換"));
    platform::ShpKeeper source(platform::OpenShape(job.source, "rb"));
    if (!source) {
        ShowError(reporter, ("変換元のファイルが準備できません\n" + job.source).c_str());
        return 0;
    }
    int count = 0;
    int type = 0;
    SHPGetInfo(source.get(), &count, &type, nullptr, nullptr);
    platform::ShapeWriteCheck check;
    // The source's shape type is kept. The hooks let check notice failed writes that shapelib does
    // not report on closing.
    platform::ShpKeeper target(SHPCreateLL(output.Temp("shp").c_str(), type, check.Hooks()));
    if (!target) {
        notWritten();
        return 0;
    }
    const QString sourceText = QString::fromStdString(job.source);
    const QString targetText = QString::fromStdString(job.target);
    // The table is copied whole, so a set with records it cannot give is
    // refused rather than written with shapes and rows out of step.
    platform::DbfKeeper table(withDbf ? DBFOpen(job.source.c_str(), "rb") : nullptr);
    toolcommon::SourceRecords records(job.source, source.get(), table.get());
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        platform::ShpObjectKeeper shape = records.Read(i);
        // An unreadable record does not end the loop, so the records can count them all; the job
        // is refused after it.
        if (!shape)
            continue;
        for (int v = 0; v < shape->nVertices; ++v) {
            // The vertices are changed in place, and only in X and Y; Z and M values pass through
            // as read.
            const bool grid = conversion::TransformDatumVertex(job.mode, job.direction, job.zone, job.variant->pair,
                                                               shape->padfX[v], shape->padfY[v]);
            ++met.points;
            // For the other pair a missing grid value means the point was left unshifted, not that
            // three parameters were used, so it is not counted.
            if (!grid && job.variant->pair == conversion::DatumPair::TokyoJgd2000)
                ++met.fallback;
        }
        // The box read with the shape still describes the old coordinates, and SHPWriteObject
        // stores the box it finds in the object.
        SHPComputeExtents(shape.get());
        // Index -1 appends, which keeps shape i beside row i of the copied table.
        if (SHPWriteObject(target.get(), -1, shape.get()) < 0) {
            notWritten();
            return 0;
        }
        // Widened because i * 100 would overflow an int from record 21,474,837 on. With 200
        // records, i = 50 gives 25; the test below limits the dialog to one update per percent.
        const int percent = static_cast<int>(static_cast<long long>(i) * 100 / count);
        if (percent > shown) {
            shown = percent;
            reporter.SetText(kProgressTextId, QStringLiteral("%1 -> %2 %3% 変換中 ").arg(sourceText, targetText).arg(percent));
            reporter.SetPos(kProgressBarId, percent);
        }
        if (reporter.RunState().load() <= 0)
            break;
    }
    // Closing writes the header and index, so it must come before check.Failed() is asked and
    // before the files are renamed.
    target.reset();
    source.reset();
    if (records.Skipped() > 0) {
        ShowError(reporter, ("変換元のShapeファイルが読めません\n" + records.Refusal()).c_str());
        return 0;
    }
    // The header and the index go out while closing, unchecked by shapelib.
    if (check.Failed() || !output.Commit(withDbf)) {
        notWritten();
        return 0;
    }
    // Other programs read the new set by its datum and the source's text encoding.
    const std::string prj =
        toolcommon::EsriWktOf(OutputEpsgCode(*job.variant, job.mode, job.direction, job.zone), std::string());
    if ((!prj.empty() && !toolcommon::WriteProjectionFile(job.target, prj))
        || (withDbf && !toolcommon::CopyCodePageFile(job.source, job.target))) {
        reporter.Message(toolcommon::OutputNotWrittenMessage(job.target), QStringLiteral("エラーメセージ"), MB_OK);
        return 0;
    }
    // Handed over only here, so a job that returned 0 leaves the caller's counts as they were.
    if (counts)
        *counts = met;
    return 1;
}

// Supplies ImageConv with its two job-specific parts, the point transform and the writer of the
// output's EPSG keys, and passes its result on unchanged. The code in the keys is that of the
// output side, so it follows both mode and direction.
int ConvertImageFile(const DatumFileJob& job, toolcommon::JobReporter& reporter)
{
    if (job.source.empty() || job.target.empty() || RefusedAsSource(job, reporter))
        return 0;
    conversion::DatumPointTransform transform(job.mode, job.direction, job.zone, job.variant->pair);
    raster::EpsgKeyWriter keys(OutputEpsgCode(*job.variant, job.mode, job.direction, job.zone),
                               raster::EpsgKeyTable::WithoutMercator);
    conversion::ImageConvOptions options;
    options.progressBarId = kProgressBarId;
    options.statusTextId = kProgressTextId;
    options.checkFreeSpace = true;
    options.software = QStringLiteral("%1 1.0.0").arg(QString::fromUtf8(job.variant->programName));
    conversion::ImageConv conv(reporter, transform, keys, options);
    reporter.SetText(kCaptionId, QStringLiteral("画像ファイルの投影変換"));
    reporter.RunState().store(toolcommon::kRunStateRunning);
    return conv.ConvertImageLoaded(job.source, job.target);
}

int ConvertTextFile(const DatumFileJob& job, toolcommon::JobReporter& reporter, conversion::PointTextCounts* counts)
{
    using conversion::FileConversionMode;
    using conversion::PointTextMode;
    if (RefusedAsSource(job, reporter))
        return 0;
    reporter.RunState().store(toolcommon::kRunStateRunning);
    reporter.SetText(kCaptionId, QStringLiteral("Txtファイルの投影変換"));
    const bool forward = job.direction >= 0;
    PointTextMode mode = PointTextMode::LatLonForward;
    // True for the modes that read latitude/longitude and set to false for the two that read plane
    // coordinates; the direction has no say in it, as it swaps the datums and not the kinds.
    bool packed = true;
    switch (job.mode) {
    case FileConversionMode::LatLonToLatLon:
        mode = forward ? PointTextMode::LatLonForward : PointTextMode::LatLonInverse;
        break;
    case FileConversionMode::PlaneToPlane:
        mode = forward ? PointTextMode::PlaneForward : PointTextMode::PlaneInverse;
        packed = false;
        break;
    case FileConversionMode::LatLonToPlane:
        mode = forward ? PointTextMode::LatLonToPlaneForward : PointTextMode::LatLonToPlaneInverse;
        break;
    case FileConversionMode::PlaneToLatLon:
        mode = forward ? PointTextMode::PlaneToLatLonForward : PointTextMode::PlaneToLatLonInverse;
        packed = false;
        break;
    }
    std::string error;
    if (!conversion::ConvertPointTextFile(job.source, job.target, mode, packed, job.zone, job.variant->pair, &error,
                                         counts)) {
        reporter.Message(QString::fromStdString(error), QStringLiteral("エラーメセージ"), MB_OK);
        return 0;
    }
    // The bar jumps to its end here, since this job does not move it while the file is converted.
    reporter.SetPos(kProgressBarId, 100);
    return 1;
}

int RunDatumFileJob(const DatumFileJob& job, toolcommon::JobReporter& reporter, conversion::PointTextCounts* counts)
{
    switch (job.kind) {
    case JobKind::Shape: return ConvertShapeFile(job, reporter, counts);
    case JobKind::Image: return ConvertImageFile(job, reporter);
    // Text leaves the switch instead of returning, so a value outside the enum also ends in the
    // text job.
    case JobKind::Text: break;
    }
    return ConvertTextFile(job, reporter, counts);
}

// Each problem gets its own line, and only when its count is above zero. With 120 points and 7
// fallbacks the first line names 120 and then 7, as the chained arg calls fill %1 before %2.
QString DatumJobEndText(const conversion::PointTextCounts& counts)
{
    if (counts.fallback == 0 && counts.withoutPoint == 0)
        return QStringLiteral("変換が終了しました。");
    QString text = QStringLiteral("変換を終えましたが、次の問題がありました。");
    if (counts.fallback > 0)
        text += QStringLiteral("\n%1 点のうち %2 点はパラメーターファイルの範囲外のため、3パラメーターで変換しました。")
                    .arg(counts.points)
                    .arg(counts.fallback);
    if (counts.withoutPoint > 0)
        text += QStringLiteral("\n位置の読めない %1 行は変換せず、そのまま写しました。").arg(counts.withoutPoint);
    return text;
}

} // namespace datumtools
