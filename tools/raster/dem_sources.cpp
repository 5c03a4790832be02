#include "tools/raster/dem_sources.h"

#include "platform/desktop/message_box.h"
#include "platform/system/extract_between.h"
#include "tools/common/job_reporter.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_files.h"
#include "tools/common/zip_extract.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

namespace raster {
namespace {

constexpr float kVoid = -9999.0f;

bool ReadLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::string Between(const std::string& line, const char* tag, const char* endTag, bool& found)
{
    std::string part;
    found = platform::ExtractBetween(line, tag, endTag, &part);
    return part;
}

// Reads the values of a tuple list, from the line after its tag, into the
// grid from `index` on. Progress counts the file's lines from `lineNo`.
void ReadTuples(std::istream& in, ReliefBuilder& builder, long long index, long long cells, int& lineNo,
                int lineCount, int& lastPercent)
{
    std::string line;
    while (ReadLine(in, line)) {
        ++lineNo;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos)
            break;
        if (index < cells)
            builder.floatGrid[static_cast<std::size_t>(index)] =
                static_cast<float>(std::atof(line.c_str() + comma + 1));
        ++index;
        if (builder.reporter) {
            const int percent = toolcommon::ProgressPercent(lineNo, lineCount);
            if (percent > lastPercent) {
                lastPercent = percent;
                builder.reporter->SetText(builder.textId, QStringLiteral("変換状況: %1/%2 %3...")
                                                              .arg(lineNo)
                                                              .arg(lineCount)
                                                              .arg(QStringLiteral("XMLからTIFへ変換中...")));
                builder.reporter->SetPos(builder.barId, percent);
            }
        }
    }
}

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

bool ReadGsiDemXml(ReliefBuilder& builder, const QString& path)
{
    const std::string file = LocalPath(path);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    int lineCount = 0;
    {
        std::string line;
        while (ReadLine(in, line))
            ++lineCount;
    }
    in.clear();
    in.seekg(0);

    DemTile& tile = builder.tile;
    tile = DemTile{};
    builder.floatGrid.clear();
    bool haveLimits[2] = {false, false};
    bool haveTuples = false;
    long long cells = 0;
    long long startIndex = 0;
    int lineNo = 0;
    int lastPercent = -1;
    std::string line;
    bool found = false;
    while (ReadLine(in, line)) {
        ++lineNo;
        if (std::string v = Between(line, "<mesh>", "</mesh>", found); found) {
            tile.meshCode = v.substr(0, 15);
        } else if (std::string v = Between(line, "<gml:lowerCorner>", "</gml:lowerCorner>", found); found) {
            std::sscanf(v.c_str(), "%lf %lf", &tile.south, &tile.west);
        } else if (std::string v = Between(line, "<gml:upperCorner>", "</gml:upperCorner>", found); found) {
            std::sscanf(v.c_str(), "%lf %lf", &tile.north, &tile.east);
        } else if (std::string v = Between(line, "<gml:low>", "</gml:low>", found); found) {
            haveLimits[0] = std::sscanf(v.c_str(), "%d %d", &tile.lowX, &tile.lowY) == 2;
        } else if (std::string v = Between(line, "<gml:high>", "</gml:high>", found); found) {
            haveLimits[1] = std::sscanf(v.c_str(), "%d %d", &tile.highX, &tile.highY) == 2;
        } else if (line.find("<gml:tupleList>") != std::string::npos) {
            if (haveTuples || !haveLimits[0] || !haveLimits[1])
                return false;
            const long long width = static_cast<long long>(tile.highX) - tile.lowX + 1;
            const long long height = static_cast<long long>(tile.highY) - tile.lowY + 1;
            if (width < 1 || height < 1 || width > kMaxGridSide || height > kMaxGridSide ||
                width * height > kMaxGridCells)
                return false;
            tile.width = static_cast<int>(width);
            tile.height = static_cast<int>(height);
            cells = width * height;
            builder.floatGrid.assign(static_cast<std::size_t>(cells), kVoid);
            haveTuples = true;
            ReadTuples(in, builder, 0, cells, lineNo, lineCount, lastPercent);
        } else if (std::string v = Between(line, "<gml:startPoint>", "</gml:startPoint>", found); found) {
            if (std::sscanf(v.c_str(), "%d %d", &tile.startX, &tile.startY) != 2)
                continue;
            startIndex = (static_cast<long long>(tile.highX) + 1) * tile.startY + tile.startX;
        }
    }
    if (!haveTuples)
        return false;
    if (startIndex > 0) {
        // A start point past the grid would index beyond it.
        if (startIndex >= cells)
            return false;
        std::fill(builder.floatGrid.begin(), builder.floatGrid.end(), kVoid);
        in.clear();
        in.seekg(0);
        lineNo = 0;
        lastPercent = -1;
        while (ReadLine(in, line)) {
            ++lineNo;
            if (line.find("<gml:tupleList>") != std::string::npos) {
                ReadTuples(in, builder, startIndex, cells, lineNo, lineCount, lastPercent);
                break;
            }
        }
    }
    return true;
}

int BuildReliefFromGml(ReliefBuilder& builder, const QString& xmlPath, const QString& demFolder,
                       const QString& outputFolder)
{
    if (!ReadGsiDemXml(builder, xmlPath))
        return 0;
    return builder.FinishGmlTile(xmlPath, demFolder, outputFolder);
}

bool IsZipArchive(const std::string& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    zip_discard(archive);
    return true;
}

namespace {

// What a job does with one unpacked archive: converts its files and tells
// whether the job stops (a failed file or a cancel).
using ArchiveStep = std::function<bool(ReliefBuilder& builder, int i, int n, const std::string& archive,
                                       const toolcommon::ZipExtraction& extraction, const std::string& work,
                                       ReliefJobOutcome& outcome)>;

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
            outcome.result = 0;
            continue;
        }
        const toolcommon::ZipExtraction extraction = toolcommon::ExtractZipEntries(archive, work.Path(), {});
        outcome.skippedEntries += static_cast<int>(extraction.skipped.size());
        const int count = static_cast<int>(extraction.written.size() + extraction.skipped.size());
        const QString name = QString::fromStdString(toolcommon::FileNameWithExtension(archive.c_str()));
        reporter.SetText(kLowerTextId, QStringLiteral("変換状況: %1/%2 %3 解凍中...").arg(count).arg(count).arg(name));
        reporter.SetPos(kLowerBarId, 100);
        const int convertedBefore = outcome.converted;
        const bool stop = step(builder, i, n, archive, extraction, work.Path(), outcome);
        toolcommon::ClearFolder(work.Path());
        // An archive that gave nothing is named, and the run does not end as done.
        if (!stop && outcome.converted == convertedBefore) {
            reporter.Message(QStringLiteral("「%1」には変換できるファイルがありません。").arg(QString::fromStdString(archive)),
                             QString::fromUtf8(kErrorCaption), MB_OK);
            outcome.result = 0;
        }
        if (stop)
            break;
    }
    return outcome;
}

QString Decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString FileNameOf(const std::string& path)
{
    return Decoded(toolcommon::FileNameWithExtension(path.c_str()));
}

} // namespace

ReliefJobOutcome RunGsiDemJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter)
{
    return RunArchiveJob(settings, reporter, false,
                         [&](ReliefBuilder& builder, int i, int n, const std::string&,
                             const toolcommon::ZipExtraction& extraction, const std::string&, ReliefJobOutcome& outcome) {
        for (const std::string& file : extraction.written) {
            if (!toolcommon::EndsWithNoCase(file, "xml"))
                continue;
            reporter.SetText(kUpperTextId, QStringLiteral("変換状況: %1/%2 %3 変換中...").arg(i).arg(n).arg(FileNameOf(file)));
            reporter.SetPos(kUpperBarId, toolcommon::ProgressPercent(i, n));
            outcome.result = BuildReliefFromGml(builder, Decoded(file), settings.demFolder, settings.outputFolder);
            outcome.converted += outcome.result ? 1 : 0;
            std::remove(file.c_str());
            if (!outcome.result || reporter.CancelRequested())
                return true;
        }
        return false;
    });
}

ReliefJobOutcome RunSrtmJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter)
{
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
            const QString key = Decoded(title.size() > 5 ? title.substr(title.size() - 5) : title);
            const QString demPath = settings.demFolder.isEmpty() ? QString() : settings.demFolder + "/" + key + ".tif";
            const QString outputPath =
                settings.outputFolder.isEmpty() ? QString() : settings.outputFolder + "/" + key + ".tif";
            if (demPath.isEmpty() && outputPath.isEmpty())
                continue;
            outcome.result = BuildReliefFromTif(builder, Decoded(file), outputPath, QString(), settings.demFolder, demPath);
            outcome.converted += outcome.result ? 1 : 0;
            std::remove(file.c_str());
            if (!outcome.result || reporter.CancelRequested())
                return true;
        }
        return false;
    });
}

ReliefJobOutcome RunAlosJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter)
{
    return RunArchiveJob(settings, reporter, true,
                         [&](ReliefBuilder& builder, int i, int n, const std::string& archive,
                             const toolcommon::ZipExtraction& extraction, const std::string& work,
                             ReliefJobOutcome& outcome) {
        const std::string name = toolcommon::FileNameWithExtension(archive.c_str());
        const std::string titleText = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
        const QString title = Decoded(titleText);
        if (!settings.outputFolder.isEmpty() && QFileInfo::exists(settings.outputFolder + "/" + title))
            reporter.SetText(kUpperTextId, QStringLiteral("変換状況: %1は存在し、%2/%3 変換中...")
                                               .arg(QString::fromStdString(archive))
                                               .arg(i)
                                               .arg(n));
        // The tiles of the archive's own folder, as the archives lay them out.
        const std::string folder = work + "/" + titleText + "/";
        std::vector<std::string> listed;
        for (const std::string& file : extraction.written) {
            if (file.compare(0, folder.size(), folder) == 0 && file.find('/', folder.size()) == std::string::npos &&
                toolcommon::EndsWithNoCase(file, "tif"))
                listed.push_back(file);
        }
        int dsm = 0;
        for (const std::string& file : listed) {
            if (file.size() < 7 || file.compare(file.size() - 7, 7, "DSM.tif") != 0)
                continue;
            ++dsm;
            const std::string mask = file.substr(0, file.size() - 7) + "MSK.tif";
            const std::string fileName = toolcommon::FileNameWithExtension(file.c_str());
            const std::string keyText =
                fileName.size() >= 16 ? fileName.substr(fileName.size() - 16, 8) : fileName.substr(0, fileName.size() - 8);
            const QString key = Decoded(keyText);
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
            std::remove(file.c_str());
            if (!outcome.result || reporter.CancelRequested())
                return true;
        }
        return false;
    });
}

QString ReliefEndMessage(int runState, int skippedEntries)
{
    QString text;
    if (runState == toolcommon::kRunStateCancel)
        text = QStringLiteral("ユーザーがキャンセルしました。");
    else if (runState == toolcommon::kRunStateRunning)
        text = QStringLiteral("変換が終了しました。");
    else
        text = QStringLiteral("処理エラー、継続処理ができません。");
    if (skippedEntries > 0)
        text += QStringLiteral("\n安全でないか読めないため解凍しなかったzip内の項目: %1個。").arg(skippedEntries);
    return text;
}

} // namespace raster
