// The GSI elevation CD sources: fixed-width MEM, SEM and TEM text files and
// the sheet index that places them.
#include "tools/raster/dem_sources.h"

#include "platform/desktop/message_box.h"
#include "tools/common/job_reporter.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace raster {
namespace {

// The files are opened in binary mode, so the CR of a CR LF line end arrives here and is dropped.
// A blank line returns true with an empty `line`; false means that nothing more could be read.
bool ReadLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

struct CdLayout {
    int side;           // cells a row and rows
    std::size_t codeLength; // characters of the first line's mesh code
    bool rowNumbered;   // data lines carry their row in characters 7-9
    const char* stage;
};

// Tem leaves the switch for the final return, so every path gives a layout.
CdLayout LayoutOf(CdSource source)
{
    switch (source) {
    case CdSource::Mem:
        return {200, 6, false, "MemからTIFへ変換中..."};
    case CdSource::Sem:
        return {320, 4, true, "SEMからTIFへ変換中..."};
    case CdSource::Tem:
        break;
    }
    return {80, 4, true, "TEMからTIFへ変換中..."};
}

// Fills the builder's tile and grid from one file. It fails when the file cannot be opened, when
// the first line has no numeric mesh code or when the index lacks that sheet. Missing or short
// data lines are no failure: their cells keep the fill value.
bool ReadCd(CdSource source, ReliefBuilder& builder, const QString& path, const SheetIndex& index)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return false;
    const CdLayout layout = LayoutOf(source);
    DemTile& tile = builder.tile;
    // RunCdJob uses one builder for all its files, so the tile and grid are reset here to keep the
    // sheet before from showing through.
    tile = DemTile{};
    tile.width = layout.side;
    tile.height = layout.side;
    builder.floatGrid.assign(static_cast<std::size_t>(layout.side) * layout.side, -9999.0f);
    std::string line;
    if (!ReadLine(in, line))
        return false;
    tile.meshCode = CopyFixedField(line, 0, layout.codeLength);
    const std::string digits = tile.meshCode;
    // atoi would stop quietly at the first other character and look up a different sheet, so the
    // code must be digits only.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // The four bounds are all doubles, so the compiler would not notice a change in their order:
    // south, west, north, east.
    if (!FindZumeiEntry(index, std::atoi(digits.c_str()), tile.south, tile.west, tile.north, tile.east))
        return false;
    tile.epsg = 4612;

    int lineNo = 0;
    int lastPercent = -1;
    while (ReadLine(in, line)) {
        ++lineNo;
        // MEM rows go by line count, the first line after the header being row 1. SEM and TEM
        // lines name their row, so they may come in any order: "012" in characters 7-9 gives row
        // 12. A blank field gives 0 and is skipped below, and for a repeated row the later line
        // overwrites the cells it has.
        int row = lineNo;
        if (layout.rowNumbered)
            row = std::atoi(CopyFixedField(line, 6, 3).c_str());
        // Keeps a bad row number or surplus lines from writing outside the grid.
        if (row >= 1 && row <= layout.side) {
            float* cells = builder.floatGrid.data() + static_cast<std::size_t>(row - 1) * layout.side;
            for (int k = 0; k < layout.side; ++k) {
                // Cell 0 takes the characters at offsets 9 to 13, and cell 199 of a MEM line those
                // at 1004 to 1008.
                const std::size_t at = 9 + static_cast<std::size_t>(k) * 5;
                // A short line ends the row here. A field cut in the middle is not read, and the
                // remaining cells stay at -9999.
                if (at + 5 > line.size())
                    break;
                // Heights are stored in tenths, so " 1234" becomes 123.4. A field of -9999 becomes
                // -999.9, which is not the grid's fill value.
                cells[k] = static_cast<float>(std::atof(line.substr(at, 5).c_str()) / 10.0);
            }
        }
        if (builder.reporter) {
            // The line count is capped at the number of rows, so extra lines cannot push the bar
            // past its end.
            const int percent = toolcommon::ProgressPercent(std::min(lineNo, layout.side), layout.side);
            // The display is touched only when the percentage rises, not for each line; starting
            // from -1 lets a first value of 0 through.
            if (percent > lastPercent) {
                lastPercent = percent;
                builder.reporter->SetText(builder.textId, QStringLiteral("変換状況: %1/%2 %3...")
                                                              .arg(lineNo)
                                                              .arg(layout.side)
                                                              .arg(QString::fromUtf8(layout.stage)));
                builder.reporter->SetPos(builder.barId, percent);
            }
        }
    }
    return true;
}

} // namespace

// Empty fields in the middle are kept, but one at the end is dropped: "a,,b" gives three fields,
// "a," gives one and an empty text none.
std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        fields.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from < text.size())
        fields.push_back(text.substr(from));
    return fields;
}

// substr throws when the start lies beyond the end of the text, so a short line gives an empty
// field instead. A field cut off by the line end returns the characters that are there.
std::string CopyFixedField(const std::string& line, std::size_t start, std::size_t length)
{
    return start < line.size() ? line.substr(start, length) : std::string();
}

// Adds the rows of the file to `index` and sorts the whole. False means the file could not be
// opened or that at least one row was too short; the good rows are kept even then, so a caller has
// to look at the index as well.
bool LoadZumeiIndex(const QString& path, SheetIndex& index)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool whole = true;
    while (ReadLine(in, line)) {
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        const std::vector<std::string> fields = SplitText(line, ',');
        // The last column used is number 20 counted from zero, hence 21 fields. SplitText drops an
        // empty last field, so a row that ends in its 20th comma counts as short.
        if (fields.size() < 21) {
            whole = false;
            continue;
        }
        SheetIndexEntry entry;
        entry.meshCode = static_cast<int>(std::atol(fields[0].c_str()));
        entry.south = std::atof(fields[4].c_str());
        entry.west = std::atof(fields[5].c_str());
        entry.north = std::atof(fields[19].c_str());
        entry.east = std::atof(fields[20].c_str());
        index.push_back(entry);
    }
    // FindZumeiEntry searches by halves and needs this order. The stable sort keeps rows with the
    // same code in file order, so the first of them is the one found.
    std::stable_sort(index.begin(), index.end(),
                     [](const SheetIndexEntry& a, const SheetIndexEntry& b) { return a.meshCode < b.meshCode; });
    return whole;
}

// The index must be sorted by mesh code, as LoadZumeiIndex leaves it. When the code is missing,
// the four bounds are not touched.
bool FindZumeiEntry(const SheetIndex& index, int code, double& south, double& west, double& north, double& east)
{
    const auto it = std::lower_bound(index.begin(), index.end(), code,
                                     [](const SheetIndexEntry& e, int c) { return e.meshCode < c; });
    if (it == index.end() || it->meshCode != code)
        return false;
    south = it->south;
    west = it->west;
    north = it->north;
    east = it->east;
    return true;
}

bool MEMToDEM(ReliefBuilder& builder, const QString& path, const SheetIndex& index)
{
    return ReadCd(CdSource::Mem, builder, path, index);
}

bool SEMToDEM(ReliefBuilder& builder, const QString& path, const SheetIndex& index)
{
    return ReadCd(CdSource::Sem, builder, path, index);
}

bool TEMToDEM(ReliefBuilder& builder, const QString& path, const SheetIndex& index)
{
    return ReadCd(CdSource::Tem, builder, path, index);
}

// Reads one sheet and hands it to FinishCdTile. RunCdJob takes a result of 0 as the sign to stop.
int BuildReliefFromCd(CdSource source, ReliefBuilder& builder, const QString& path, const SheetIndex& index,
                      const QString& demFolder, const QString& outputFolder)
{
    if (!ReadCd(source, builder, path, index)) {
        switch (source) {
        case CdSource::Mem:
            return builder.Fail(QStringLiteral("MEMよりDEMを変換できません。MEMToDEM失敗。"));
        case CdSource::Sem:
            return builder.Fail(QStringLiteral("SEMよりDEMを変換できません。SEMToDEM失敗。"));
        case CdSource::Tem:
            break;
        }
        return builder.Fail(QStringLiteral("TEMよりDEMを変換できません。TEMToDEM失敗。"));
    }
    return builder.FinishCdTile(source, path, demFolder, outputFolder);
}

// An empty program folder returns the default outcome without a message, since the index file is
// looked up there.
ReliefJobOutcome RunCdJob(CdSource source, const ReliefJobSettings& settings, const QString& programFolder,
                          toolcommon::JobReporter& reporter)
{
    ReliefJobOutcome outcome;
    if (programFolder.isEmpty())
        return outcome;
    const QString indexPath =
        programFolder + (source == CdSource::Mem ? QStringLiteral("/ZumeiM2.csv") : QStringLiteral("/ZumeiM1.csv"));
    SheetIndex index;
    // A partly readable index is good enough to go on; the job gives up only when no row at all
    // was loaded.
    if (!LoadZumeiIndex(indexPath, index) && index.empty()) {
        reporter.Message(QStringLiteral("図名索引ファイル「%1」を読めません。").arg(indexPath), QString::fromUtf8(kErrorCaption),
                         MB_OK);
        return outcome;
    }

    // One builder serves the whole job. Its lower bar and text follow the rows within a file,
    // while the upper ones, set in the loop below, follow the files.
    ReliefBuilder builder;
    builder.sunAzimuth = settings.sunAzimuth;
    builder.sunAltitude = settings.sunAltitude;
    builder.zFactor = settings.zFactor;
    builder.colorClasses = settings.colorClasses;
    builder.reporter = &reporter;
    builder.barId = kLowerBarId;
    builder.textId = kLowerTextId;

    // The files of the job: a MEM entry is a folder of MEM files.
    std::vector<std::string> files;
    for (const std::string& entry : settings.entries) {
        if (source == CdSource::Mem && QFileInfo(QFile::decodeName(QByteArray::fromStdString(entry))).isDir()) {
            std::vector<std::string> listed;
            toolcommon::FindFilesByExtension(entry + "/*.*", listed, "mem");
            for (const std::string& file : listed) {
                // Leaves out folders whose name matches the extension.
                if (QFileInfo(QFile::decodeName(QByteArray::fromStdString(file))).isFile())
                    files.push_back(file);
            }
        } else {
            files.push_back(entry);
        }
    }
    const int total = static_cast<int>(files.size());
    for (int i = 1; i <= total; ++i) {
        const std::string& file = files[static_cast<std::size_t>(i - 1)];
        reporter.SetText(kUpperTextId, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                                           .arg(i)
                                           .arg(total)
                                           .arg(QFile::decodeName(
                                               QByteArray::fromStdString(toolcommon::FileNameWithExtension(file.c_str())))));
        // Set before the conversion starts, so the upper bar already counts the file being worked
        // on.
        reporter.SetPos(kUpperBarId, toolcommon::ProgressPercent(i, total));
        outcome.result = BuildReliefFromCd(source, builder, QFile::decodeName(QByteArray::fromStdString(file)), index,
                                           settings.demFolder, settings.outputFolder);
        // Cancelling is looked at between files, so the current sheet is finished first. The
        // outcome keeps the result of the last file that ran.
        if (!outcome.result || reporter.CancelRequested())
            break;
    }
    return outcome;
}

} // namespace raster
