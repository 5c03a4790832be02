/*
 * Turns batches of zipped elevation archives into relief output and words the closing text for the
 * user. Each job hands a per-archive step to one shared loop, which checks and unpacks the
 * archive, runs the step, empties the work folder and keeps the running outcome. One builder
 * serves a whole run: an XML tile is first streamed into its grid and then finished from there,
 * while tif sources are passed along by path. A step returns true to stop the run with the result
 * it has set; unreadable archives and XML files are instead recorded as skipped, and the run goes
 * on.
 */
#include "tools/raster/dem_sources.h"

#include "platform/desktop/message_box.h"
#include "tools/common/job_reporter.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_files.h"
#include "tools/common/zip_extract.h"
#include "tools/gmlharvest/gml_xml_reader.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace raster {
namespace {

// Fills every grid cell that the tuple list does not reach, before the start point as well as
// after the last value.
constexpr float kVoid = -9999.0f;

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

// Streams the file once, capturing the text of a few known elements and parsing each when it
// closes. The grid limits must come before the tuple list, because they fix how many values are
// kept. The start point may follow the list, so the values are shifted to their place only after
// the whole file is read. An empty list is accepted and gives a grid of voids.
bool ReadGsiDemXml(ReliefBuilder& builder, const QString& path, QString* why)
{
    QString ignored;
    // Binding to a local when the caller passes null lets every failure below write its reason
    // without a check.
    QString& reason = why ? *why : ignored;
    reason.clear();
    const std::string file = LocalPath(path);
    // The file is gone through once beforehand to get the line total that progress is measured
    // against; a negative total is treated as a file that cannot be opened.
    const long long lineCount = gmlharvest::GmlXmlReader::CountReads(file) - 1;
    gmlharvest::GmlXmlReader reader;
    if (lineCount < 0 || !reader.Open(file)) {
        reason = QStringLiteral("ファイルを開けません。");
        return false;
    }

    DemTile& tile = builder.tile;
    tile = DemTile{};
    // The tuple list's values in order, at most a grid's worth, go straight
    // into the grid: where they land is told by the start point, which
    // follows the list. A file that fails leaves no grid behind.
    std::vector<float>& values = builder.floatGrid;
    // Clearing keeps the vector's capacity, so a batch of equally sized tiles reuses the same
    // memory.
    values.clear();
    // Its destructor runs on every return below, so the error paths need no cleanup of their own.
    // The flag may be set only once the grid has its final size and layout.
    struct ClearUnlessRead {
        std::vector<float>& grid;
        bool read = false;
        ~ClearUnlessRead()
        {
            if (!read)
                grid.clear();
        }
    } failure{values};
    bool haveLimits[2] = {false, false};
    bool haveTuples = false;
    bool haveStart = false;
    long long cells = 0;
    bool tuplesEnded = false;
    std::string pending; // a tuple whose end the text has not reached yet
    int lastPercent = -1;
    // The element whose text is being collected. It is None between such elements, and only one is
    // captured at a time.
    enum class Text { None, Mesh, Lower, Upper, Low, High, Tuples, Start } capture = Text::None;
    int captureDepth = 0;
    std::string text;
    // Keeps the number after the first comma: "x,12.5" stores 12.5. The first item without a comma
    // ends the list for good, and values beyond the grid's cell count are dropped, so the vector
    // never outgrows its reservation.
    const auto takeTuple = [&](std::string_view tuple) {
        if (tuplesEnded || tuple.empty())
            return;
        const std::size_t comma = tuple.find(',');
        if (comma == std::string_view::npos) {
            tuplesEnded = true; // what follows is no tuple of the list
            return;
        }
        if (static_cast<long long>(values.size()) < cells)
            values.push_back(static_cast<float>(std::atof(std::string(tuple.substr(comma + 1)).c_str())));
    };
    // Tuples are separated by blanks; a piece of text may end inside one.
    const auto takeTuples = [&](std::string_view piece, bool last) {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        pending.append(piece);
        std::size_t at = 0;
        for (;;) {
            while (at < pending.size() && blank(pending[at]))
                ++at;
            std::size_t end = at;
            while (end < pending.size() && !blank(pending[end]))
                ++end;
            // The item touches the end of the text, so the next piece may continue it.
            if (end == pending.size() && !last)
                break;
            if (end > at)
                takeTuple(std::string_view(pending).substr(at, end - at));
            at = end;
            if (at == pending.size())
                break;
        }
        pending.erase(0, at);
    };
    const auto progress = [&] {
        if (!builder.reporter)
            return;
        // Clamped to the total so that the text never shows a line number above it; the total
        // itself is raised to at least 1 to keep the percentage defined.
        const long long line = std::min(reader.Line(), std::max(1LL, lineCount));
        const int percent = toolcommon::ProgressPercent(static_cast<int>(line), static_cast<int>(std::max(1LL, lineCount)));
        // The dialog is touched only when the whole percentage rises, not for every piece of text.
        if (percent > lastPercent) {
            lastPercent = percent;
            builder.reporter->SetText(builder.textId, QStringLiteral("変換状況: %1/%2 %3...")
                                                          .arg(line)
                                                          .arg(std::max(1LL, lineCount))
                                                          .arg(QStringLiteral("XMLからTIFへ変換中...")));
            builder.reporter->SetPos(builder.barId, percent);
        }
    };

    // A flag ends the loop because a break inside the switch would leave only the switch.
    for (bool reading = true; reading;) {
        switch (reader.Next()) {
        case gmlharvest::GmlXmlReader::Token::Start: {
            // Elements nested in a captured one start no capture of their own; their text is added
            // to that of the outer element.
            if (capture != Text::None)
                break;
            capture = reader.IsFgd("mesh")           ? Text::Mesh
                      : reader.IsGml("lowerCorner") ? Text::Lower
                      : reader.IsGml("upperCorner") ? Text::Upper
                      : reader.IsGml("low")         ? Text::Low
                      : reader.IsGml("high")        ? Text::High
                      : reader.IsGml("tupleList")   ? Text::Tuples
                      : reader.IsGml("startPoint")  ? Text::Start
                                                    : Text::None;
            // Remembered so that the end tag at this same depth closes the capture, and not the
            // end tag of a nested element.
            captureDepth = reader.Depth();
            text.clear();
            if (capture != Text::Tuples)
                break;
            // Without both limits the grid size is unknown and nothing could bound the list. A
            // second list is refused because its values would be appended to those of the first.
            if (haveTuples || !haveLimits[0] || !haveLimits[1]) {
                reason = haveTuples ? QStringLiteral("値の並び（tupleList）が二つあります。")
                                    : QStringLiteral("格子の範囲（low, high）が値の並びより前にありません。");
                return false;
            }
            // Widened to 64 bits before subtracting, so extreme limits cannot overflow int. Both
            // limits are inclusive: 0 to 224 makes a width of 225.
            const long long width = static_cast<long long>(tile.highX) - tile.lowX + 1;
            const long long height = static_cast<long long>(tile.highY) - tile.lowY + 1;
            // The sides are tested before the product, so the multiplication is reached only with
            // bounded factors.
            if (width < 1 || height < 1 || width > kMaxGridSide || height > kMaxGridSide ||
                width * height > kMaxGridCells) {
                reason = QStringLiteral("格子の大きさ %1 x %2 を扱えません。").arg(width).arg(height);
                return false;
            }
            tile.width = static_cast<int>(width);
            tile.height = static_cast<int>(height);
            cells = width * height;
            // Reserving the full grid here means that neither the pushes nor the later shift to
            // the start point reallocates.
            values.reserve(static_cast<std::size_t>(cells));
            haveTuples = true;
            break;
        }
        case gmlharvest::GmlXmlReader::Token::Text:
            // Tuples are parsed as they arrive instead of being collected, so the long list is
            // never held as text. The other elements are short and stop growing once they reach
            // 4096 bytes.
            if (capture == Text::Tuples) {
                takeTuples(reader.Text(), false);
                progress();
            } else if (capture != Text::None && text.size() < 4096) {
                text.append(reader.Text());
            }
            break;
        case gmlharvest::GmlXmlReader::Token::End:
            if (capture == Text::None || reader.Depth() != captureDepth)
                break;
            switch (capture) {
            case Text::Mesh: tile.meshCode = text.substr(0, 15); break;
            // Corners are written latitude first: "35.0 139.0" gives south 35 and west 139.
            case Text::Lower: std::sscanf(text.c_str(), "%lf %lf", &tile.south, &tile.west); break;
            case Text::Upper: std::sscanf(text.c_str(), "%lf %lf", &tile.north, &tile.east); break;
            // A limit counts only when both of its integers were read.
            case Text::Low: haveLimits[0] = std::sscanf(text.c_str(), "%d %d", &tile.lowX, &tile.lowY) == 2; break;
            case Text::High: haveLimits[1] = std::sscanf(text.c_str(), "%d %d", &tile.highX, &tile.highY) == 2; break;
            // The list's last tuple may have no blank after it, so what is still pending is taken
            // now.
            case Text::Tuples: takeTuples({}, true); break;
            // Once a start point has been read, a later one that does not parse does not withdraw
            // it.
            case Text::Start: haveStart = std::sscanf(text.c_str(), "%d %d", &tile.startX, &tile.startY) == 2 || haveStart; break;
            case Text::None: break;
            }
            capture = Text::None;
            break;
        case gmlharvest::GmlXmlReader::Token::Done:
            reading = false;
            break;
        case gmlharvest::GmlXmlReader::Token::Error:
            reason = QStringLiteral("%1 行目: %2").arg(reader.Line()).arg(QString::fromStdString(reader.ErrorText()));
            return false;
        }
    }
    // Tested before the start point: with no list the cell count is still 0, and the next check
    // would blame the start point instead.
    if (!haveTuples) {
        reason = QStringLiteral("値の並び（tupleList）がありません。");
        return false;
    }
    // Cells are numbered row by row. With limits 0 0 and 224 149, a start point of "10 2" gives
    // 225 x 2 + 10 = 460; with no start point the values begin at cell 0.
    const long long startIndex =
        haveStart ? (static_cast<long long>(tile.highX) + 1) * tile.startY + tile.startX : 0;
    // A start point past the grid would index beyond it.
    if (startIndex >= cells || startIndex < 0) {
        reason = QStringLiteral("開始点（startPoint）が格子の外にあります。");
        return false;
    }
    // In place, within the room reserved for the grid: the kept values move
    // up to the start point, and every cell they do not reach is void.
    values.resize(std::min(values.size(), static_cast<std::size_t>(cells - startIndex)));
    values.insert(values.begin(), static_cast<std::size_t>(startIndex), kVoid);
    values.resize(static_cast<std::size_t>(cells), kVoid);
    failure.read = true;
    return true;
}

// ZIP_CHECKCONS makes libzip apply stricter consistency checks while opening, so a damaged archive
// is turned away before anything is unpacked.
bool IsZipArchive(const std::string& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return true;
}

namespace {

// What a job does with one unpacked archive: converts its files and tells
// whether the job stops (a failed file or a cancel).
using ArchiveStep = std::function<bool(ReliefBuilder& builder, int i, int n, const std::string& archive,
                                       const toolcommon::ZipExtraction& extraction, const std::string& work,
                                       ReliefJobOutcome& outcome)>;

// The loop shared by the jobs. When a step asks to stop, the outcome is returned with the result
// that step left in it; a run that reaches its end gets its result from the number of conversions.
// damagedCountsThisEntry only affects the progress text: a damaged third archive of ten shows as
// 3/10 when true and 2/10 when false.
ReliefJobOutcome RunArchiveJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter,
                               bool damagedCountsThisEntry, const ArchiveStep& step)
{
    ReliefJobOutcome outcome;
    if (settings.workParent.empty()) {
        reporter.Message(QStringLiteral("ドキュメントフォルダーがないため、解凍用の作業フォルダーを作成できません。"),
                         QString::fromUtf8(kErrorCaption), MB_OK);
        return outcome;
    }
    toolcommon::PrivateWorkFolder work(settings.workParent, "TempUnZip-");
    if (work.Path().empty()) {
        reporter.Message(QStringLiteral("解凍用の作業フォルダーを作成できません。"), QString::fromUtf8(kErrorCaption),
                         MB_OK);
        return outcome;
    }

    // Set up once and reused for every archive, so a step must not rely on tile data left in it by
    // an earlier file.
    ReliefBuilder builder;
    builder.webMercator = settings.webMercator;
    builder.ecwOutput = settings.ecwOutput;
    builder.sunAzimuth = settings.sunAzimuth;
    builder.sunAltitude = settings.sunAltitude;
    builder.zFactor = settings.zFactor;
    builder.colorClasses = settings.colorClasses;
    builder.reporter = &reporter;
    builder.barId = kLowerBarId;
    builder.textId = kLowerTextId;

    const int n = static_cast<int>(settings.entries.size());
    for (int i = 1; i <= n; ++i) {
        const std::string& archive = settings.entries[static_cast<std::size_t>(i - 1)];
        if (!IsZipArchive(archive)) {
            reporter.SetText(kUpperTextId, QStringLiteral("変換状況: %1は破損し、変換しません。%2/%3 変換中...")
                                               .arg(QString::fromStdString(archive))
                                               .arg(damagedCountsThisEntry ? i : i - 1)
                                               .arg(n));
            reporter.Message(QStringLiteral("「%1」は壊れたzipファイルのため、変換しません。").arg(QString::fromStdString(archive)),
                             QString::fromUtf8(kErrorCaption), MB_OK);
            outcome.skippedSources.push_back(archive);
            continue;
        }
        const toolcommon::ZipExtraction extraction = toolcommon::ExtractZipEntries(archive, work.Path(), {});
        if (!extraction.opened) {
            reporter.Message(QStringLiteral("「%1」を解凍できないため、変換しません。%2。")
                                 .arg(QString::fromStdString(archive), QString::fromStdString(extraction.error)),
                             QString::fromUtf8(kErrorCaption), MB_OK);
            outcome.skippedSources.push_back(archive);
            continue;
        }
        outcome.skippedEntries += static_cast<int>(extraction.skipped.size());
        // Unpacking has already finished here, so the text shows the total against itself and the
        // bar goes straight to 100.
        const int count = static_cast<int>(extraction.written.size() + extraction.skipped.size());
        const QString name = QString::fromStdString(toolcommon::FileNameWithExtension(archive.c_str()));
        reporter.SetText(kLowerTextId, QStringLiteral("変換状況: %1/%2 %3 解凍中...").arg(count).arg(count).arg(name));
        reporter.SetPos(kLowerBarId, 100);
        // Compared after the step to find out whether this archive yielded anything.
        const int convertedBefore = outcome.converted;
        const bool stop = step(builder, i, n, archive, extraction, work.Path(), outcome);
        // Done before the stop is looked at, and needed between archives because they all unpack
        // into the same folder.
        toolcommon::ClearFolder(work.Path());
        // An archive that gave nothing is named, and the run does not end as done.
        if (!stop && outcome.converted == convertedBefore) {
            reporter.Message(QStringLiteral("「%1」には変換できるファイルがありません。").arg(QString::fromStdString(archive)),
                             QString::fromUtf8(kErrorCaption), MB_OK);
            outcome.skippedSources.push_back(archive);
        }
        if (stop)
            return outcome;
    }
    // A run that went to its end succeeded when anything was converted; what
    // it skipped is named by the end text.
    outcome.result = outcome.converted > 0 ? 1 : 0;
    return outcome;
}

// Reverses LocalPath: turns a byte path in the local file name encoding back into a QString.
QString Decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString FileNameOf(const std::string& path)
{
    return Decoded(toolcommon::FileNameWithExtension(path.c_str()));
}

} // namespace

// Two kinds of failure are told apart here: an XML file that cannot be read is skipped, while a
// tile that was read but could not be finished ends the whole run. If every XML file of an archive
// is unreadable, the archive is listed as skipped in addition to its files.
ReliefJobOutcome RunGsiDemJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter)
{
    return RunArchiveJob(settings, reporter, false,
                         [&](ReliefBuilder& builder, int i, int n, const std::string& archive,
                             const toolcommon::ZipExtraction& extraction, const std::string&, ReliefJobOutcome& outcome) {
        for (const std::string& file : extraction.written) {
            if (!toolcommon::EndsWithNoCase(file, "xml"))
                continue;
            reporter.SetText(kUpperTextId, QStringLiteral("変換状況: %1/%2 %3 変換中...").arg(i).arg(n).arg(FileNameOf(file)));
            reporter.SetPos(kUpperBarId, toolcommon::ProgressPercent(i, n));
            QString why;
            // Must come before FinishGmlTile, which receives no tile data as an argument and works
            // on what this call left in the builder.
            if (!ReadGsiDemXml(builder, Decoded(file), &why)) {
                // One unreadable file costs only itself: the batch goes on.
                reporter.Message(QStringLiteral("「%1」の「%2」はDEMのXMLとして読めないため、変換しません。%3")
                                     .arg(QString::fromStdString(archive), FileNameOf(file), why),
                                 QString::fromUtf8(kErrorCaption), MB_OK);
                // Recorded as archive/file, so the entry differs from one for a whole archive.
                outcome.skippedSources.push_back(archive + "/" + toolcommon::FileNameWithExtension(file.c_str()));
                std::remove(file.c_str());
                if (reporter.CancelRequested())
                    return true;
                continue;
            }
            outcome.result = builder.FinishGmlTile(Decoded(file), settings.demFolder, settings.outputFolder);
            outcome.converted += outcome.result ? 1 : 0;
            // Each file is deleted as soon as it is dealt with, which keeps the work folder from
            // holding the whole archive until the end.
            std::remove(file.c_str());
            if (!outcome.result || reporter.CancelRequested())
                return true;
        }
        return false;
    });
}

// Converts every tif of an archive, wherever it lies in it. A failed conversion stops the run.
ReliefJobOutcome RunSrtmJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter)
{
    // Lives outside the step so that the count of tif files carries on from one archive to the
    // next.
    int counter = 0;
    return RunArchiveJob(settings, reporter, false,
                         [&](ReliefBuilder& builder, int, int n, const std::string&,
                             const toolcommon::ZipExtraction& extraction, const std::string&, ReliefJobOutcome& outcome) {
        for (const std::string& file : extraction.written) {
            if (!toolcommon::EndsWithNoCase(file, "tif"))
                continue;
            ++counter;
            reporter.SetText(kUpperTextId,
                             QStringLiteral("変換状況: %1/%2 %3 変換中...").arg(counter).arg(n).arg(FileNameOf(file)));
            reporter.SetPos(kUpperBarId, toolcommon::ProgressPercent(counter, n));
            const std::string title = toolcommon::GetFileTitlePart(file);
            // Output files are named after the last five characters of the title: "srtm_64_05"
            // becomes "64_05". A shorter title is used whole.
            const QString key = Decoded(title.size() > 5 ? title.substr(title.size() - 5) : title);
            const QString demPath = settings.demFolder.isEmpty() ? QString() : settings.demFolder + "/" + key + ".tif";
            const QString outputPath =
                settings.outputFolder.isEmpty() ? QString() : settings.outputFolder + "/" + key + ".tif";
            // With neither folder set there is nothing to produce. The file is passed over without
            // counting as converted, so the shared loop reports the archive as having given
            // nothing.
            if (demPath.isEmpty() && outputPath.isEmpty())
                continue;
            // The empty fourth argument is the place where RunAlosJob passes its mask file.
            outcome.result = BuildReliefFromTif(builder, Decoded(file), outputPath, QString(), settings.demFolder, demPath);
            outcome.converted += outcome.result ? 1 : 0;
            std::remove(file.c_str());
            if (!outcome.result || reporter.CancelRequested())
                return true;
        }
        return false;
    });
}

// Expects the tiles in a folder named like the archive and writes to subfolders of that same name.
// Only the DSM files are converted, each together with the mask named after it.
ReliefJobOutcome RunAlosJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter)
{
    return RunArchiveJob(settings, reporter, true,
                         [&](ReliefBuilder& builder, int i, int n, const std::string& archive,
                             const toolcommon::ZipExtraction& extraction, const std::string& work,
                             ReliefJobOutcome& outcome) {
        const std::string name = toolcommon::FileNameWithExtension(archive.c_str());
        // Drops the last four characters, the length of ".zip", so "N035E135.zip" gives
        // "N035E135".
        const std::string titleText = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
        const QString title = Decoded(titleText);
        // This only changes the progress text; an archive whose output folder exists is still
        // converted.
        if (!settings.outputFolder.isEmpty() && QFileInfo::exists(settings.outputFolder + "/" + title))
            reporter.SetText(kUpperTextId, QStringLiteral("変換状況: %1は存在し、%2/%3 変換中...")
                                               .arg(QString::fromStdString(archive))
                                               .arg(i)
                                               .arg(n));
        // The tiles of the archive's own folder, as the archives lay them out.
        const std::string folder = work + "/" + titleText + "/";
        std::vector<std::string> listed;
        for (const std::string& file : extraction.written) {
            // Accepts files directly inside that folder: a further slash after the prefix means a
            // deeper subfolder and rules the file out.
            if (file.compare(0, folder.size(), folder) == 0 && file.find('/', folder.size()) == std::string::npos &&
                toolcommon::EndsWithNoCase(file, "tif"))
                listed.push_back(file);
        }
        int dsm = 0;
        for (const std::string& file : listed) {
            // The length test comes first because size() - 7 is unsigned and would wrap round for
            // a shorter path. Unlike the tif test above, this match is case-sensitive.
            if (file.size() < 7 || file.compare(file.size() - 7, 7, "DSM.tif") != 0)
                continue;
            ++dsm;
            // Swaps the seven characters "DSM.tif" for "MSK.tif" and leaves the rest of the path
            // as it is.
            const std::string mask = file.substr(0, file.size() - 7) + "MSK.tif";
            const std::string fileName = toolcommon::FileNameWithExtension(file.c_str());
            // Takes the eight characters in front of "_DSM.tif": "ALPSMLC30_N035E135_DSM.tif"
            // gives "N035E135". A shorter name such as "N35E135_DSM.tif" just loses that ending
            // and gives "N35E135".
            const std::string keyText =
                fileName.size() >= 16 ? fileName.substr(fileName.size() - 16, 8) : fileName.substr(0, fileName.size() - 8);
            const QString key = Decoded(keyText);
            // The tile total counts three tifs to each DSM file, so 75 listed tifs show as 25
            // tiles.
            reporter.SetText(kUpperTextId, QStringLiteral("変換状況: %1/%2 - %3/%4 %5 変換中...")
                                               .arg(i)
                                               .arg(n)
                                               .arg(dsm)
                                               .arg(static_cast<int>(listed.size()) / 3)
                                               .arg(Decoded(fileName)));
            reporter.SetPos(kUpperBarId, toolcommon::ProgressPercent(i, n));
            QString demFolder;
            QString demPath;
            if (!settings.demFolder.isEmpty()) {
                demFolder = settings.demFolder + "/" + title;
                demPath = demFolder + "/" + key + ".tif";
            }
            const QString outputPath =
                settings.outputFolder.isEmpty() ? QString() : settings.outputFolder + "/" + title + "/" + key + ".tif";
            if (demPath.isEmpty() && outputPath.isEmpty())
                continue;
            outcome.result = BuildReliefFromTif(builder, Decoded(file), outputPath, Decoded(mask), demFolder, demPath);
            outcome.converted += outcome.result ? 1 : 0;
            // Removes the DSM file alone; its mask stays until the shared loop clears the work
            // folder.
            std::remove(file.c_str());
            if (!outcome.result || reporter.CancelRequested())
                return true;
        }
        return false;
    });
}

// A cancel takes precedence over everything else. A state that is still running means nothing
// stopped the run, and the skipped sources then decide between the plain and the qualified text;
// any other state is worded as an error. The lists follow in every case.
QString ReliefEndMessage(int runState, int skippedEntries, const std::vector<std::string>& skippedSources)
{
    QString text;
    if (runState == toolcommon::kRunStateCancel)
        text = QStringLiteral("ユーザーがキャンセルしました。");
    else if (runState == toolcommon::kRunStateRunning && skippedSources.empty())
        text = QStringLiteral("変換が終了しました。");
    else if (runState == toolcommon::kRunStateRunning)
        text = QStringLiteral("変換を終えましたが、変換できなかったファイルがあります（それぞれのメッセージを参照）。");
    else
        text = QStringLiteral("処理エラー、継続処理ができません。");
    // Caps the length of the message: with 13 skipped sources, ten names are shown and the last
    // line counts the other 3. Only the file name of each is used, so "a.zip/b.xml" appears as
    // "b.xml".
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < skippedSources.size() && i < kShown; ++i)
        text += "\n" + Decoded(toolcommon::FileNameWithExtension(skippedSources[i].c_str()));
    if (skippedSources.size() > kShown)
        text += QStringLiteral("\nほか %1 件").arg(skippedSources.size() - kShown);
    if (skippedEntries > 0)
        text += QStringLiteral("\n安全でないか読めないため解凍しなかったzip内の項目: %1個。").arg(skippedEntries);
    return text;
}

} // namespace raster
