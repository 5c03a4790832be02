/*
 * Merges a list of Shape files, loose or in zip archives, into one destination set. Merger::Run
 * takes the entries in order, has MergeArchive unpack archives into a work folder, and each source
 * ends up in AppendShapeFile. A source that finds no destination founds it, by a plain copy when
 * it is whole or as an empty set when it is damaged; other sources are appended record by record.
 * Problems are collected and the job goes on, but a failed write sets writeFailed_, which ends the
 * job and has the destination deleted.
 */
#include "tools/mergeling/merge_job.h"

#include "platform/formats/dbf_code_page.h"

// Before GDAL (through handles.h), whose TRUE and FALSE macros would hide the BOOL constants.
#include "platform/formats/shape_open.h"
#include "tools/common/tool_files.h"

#include "platform/formats/shape_index.h"
#include "platform/system/handles.h"
#include "tools/common/checked_shape_set.h"
#include "tools/common/overlay_table.h"
#include "tools/common/problem_list.h"
#include "tools/common/shape_files.h"
#include "tools/common/source_records.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/zip_extract.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace mergeling {

using toolcommon::EndsWithNoCase;

namespace {

const char kFileNameField[] = "FileName";

// What an archive gives of a Shape file set, and what the first source
// brings to the destination. Its spatial indexes (.sbn, .sbx, .qix) are
// left behind: they would not match the merged file.
const std::vector<std::string> kCopiedExtensions = {"shp", "shx", "dbf", "prj", "cpg", "shp.xml"};


bool IsFile(const std::string& path)
{
    // With an error_code a path that is missing or cannot be looked at gives false rather than an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Cuts the last four bytes, the ".zip" of the name: "tiles.zip" gives "tiles", and a name of four
// bytes or fewer gives an empty title.
std::string ArchiveTitle(const std::string& zipName)
{
    return zipName.size() > 4 ? zipName.substr(0, zipName.size() - 4) : std::string();
}

int FieldWidth(DBFHandle table, int field)
{
    int width = 0;
    DBFGetFieldInfo(table, field, nullptr, &width, nullptr);
    return std::max(width, 0);
}

// The top-level Shape files among the written entries, in archive order.
std::vector<std::string> TopLevelShapes(const toolcommon::ZipExtraction& extraction, const std::string& folder)
{
    std::vector<std::string> shapes;
    // The written paths begin with the folder, so folder.size() + 1 drops it and its slash; a
    // slash that is left marks an entry in a subfolder, which is passed over.
    for (const std::string& path : extraction.written) {
        const std::string relative = path.substr(folder.size() + 1);
        if (relative.find('/') == std::string::npos && EndsWithNoCase(relative, ".shp"))
            shapes.push_back(path);
    }
    return shapes;
}

// A Damaged set still opens, so its readable records can be merged; an Unopenable one has nothing
// to give.
enum class SourceState { Whole, Damaged, Unopenable };

// Whether the set opens (.shp with its .shx, and .dbf), and whether every
// record of it reads whole and fits its file's type.
SourceState CheckSource(const std::string& source)
{
    SAHooks hooks = platform::QuietShapeHooks();
    platform::ShpKeeper shp(platform::OpenShape(source, "rb", &hooks));
    platform::DbfKeeper dbf(shp ? DBFOpenLL(source.c_str(), "rb", &hooks) : nullptr);
    if (!shp || !dbf)
        return SourceState::Unopenable;
    toolcommon::SourceRecords records(source, shp.get(), dbf.get());
    // A single record that cannot be used makes the set Damaged, which rules out copying its files
    // as they are.
    records.CheckAll();
    return records.Skipped() == 0 ? SourceState::Whole : SourceState::Damaged;
}

// TypeDiffers also ends the sources that follow: the rest of the job for a loose file, the rest of
// the archive for an unpacked one. Failed gives up one source, unless writeFailed_ is set as well.
enum class AppendStatus { Appended, TypeDiffers, Failed };

// Holds the state of one merge. Nothing is reset between runs, so a Merger serves a single Run,
// and the job and reporter it refers to must outlive it.
class Merger {
public:
    // The width of the FileName column is settled here, before a source is merged, because the
    // column is made with the first source and has to hold the names of later ones too.
    Merger(const MergeJob& job, toolcommon::JobReporter& reporter)
        : job_(job), reporter_(reporter), width_(FileNameFieldWidth(FileNameValues(job)))
    {
    }

    MergeOutcome Run();

private:
    AppendStatus AppendShapeFile(const std::string& source, const std::optional<std::string>& value);
    bool CopyShapeFileSet(const std::string& source);
    bool CreateEmptyDestination(const std::string& source);
    int AddFileNameField(const std::string& value);
    // False when the whole job is to end.
    bool MergeArchive(const toolcommon::GsiCode& entry, const std::string& path);
    void Problem(const std::string& text) { outcome_.problems.push_back(text); }
    // Names the destination and the cause, and ends the job.
    AppendStatus WriteFailed();

    const MergeJob& job_;
    toolcommon::JobReporter& reporter_;
    const int width_;
    // Index of the FileName column in the destination; while it is -1 no file names are written.
    int fileNameField_ = -1;
    // Made for the first archive and used again for the next ones.
    std::unique_ptr<toolcommon::PrivateWorkFolder> work_;
    int lastListSize_ = 0;
    // Loose .shp files in a row; an archive sets it back to 0.
    int plainRun_ = 0;
    // Tells a lost destination from a lost source, which the Failed status alone does not, so it
    // is tested after each source.
    bool writeFailed_ = false;
    MergeOutcome outcome_;
    // Texts shortened to fit their columns, counted by source and field and reported at the end of
    // Run.
    toolcommon::TextCuts cuts_;
};

// The status is Failed each time, so callers can return it directly. AddFileNameField drops it,
// and its callers look at writeFailed_ instead.
AppendStatus Merger::WriteFailed()
{
    Problem("合成先「" + job_.destination + "」に書き込めません。"
            + toolcommon::WriteFailureCause(job_.destination).toStdString());
    writeFailed_ = true;
    return AppendStatus::Failed;
}

// The loop ends early on a loose file of another type, on cancelling or on a failed write.
// Cancelling keeps what has been merged so far and still gives it an index, unless a write failed.
MergeOutcome Merger::Run()
{
    const int total = static_cast<int>(job_.jobs.size());
    outcome_.logPath = fs::path(job_.destination).parent_path().string() + "/" + kMergeLogName;
    lastListSize_ = total;
    bool stopped = false;
    for (int k = 1; k <= total && !stopped; ++k) {
        const toolcommon::GsiCode& entry = job_.jobs[static_cast<std::size_t>(k - 1)];
        const std::string path = entry.folder + "/" + entry.name;
        reporter_.SetText(kOverallText, QStringLiteral("全変換状況: %1/%2 %3 合成中...").arg(k).arg(total).arg(Q(entry.name)));
        reporter_.SetPos(kOverallBar, toolcommon::ProgressPercent(k, total));

        // Only the end of the name decides, without a dot. An entry with neither ending moves the
        // overall progress and merges nothing.
        if (EndsWithNoCase(path, "zip")) {
            // A failed write inside the archive shows in writeFailed_, tested further down, and
            // not in this result.
            stopped = !MergeArchive(entry, path);
            plainRun_ = 0;
        } else if (EndsWithNoCase(path, "shp")) {
            ++plainRun_;
            reporter_.SetText(kSourceText,
                              QStringLiteral("状況: %1/%2 %3 合成中...").arg(plainRun_).arg(lastListSize_).arg(Q(entry.name)));
            reporter_.SetPos(kSourceBar, 100);
            std::optional<std::string> value;
            // A loose file gets a value under ShapeName only.
            if (job_.fileNameMode == FileNameMode::ShapeName)
                value = toolcommon::GetFileTitlePart(entry.name);
            const AppendStatus status = AppendShapeFile(path, value);
            if (status == AppendStatus::TypeDiffers) {
                Problem("「" + path + "」はShapeの種類が合成先と違うため合成しませんでした。以降のファイルも合成していません。");
                stopped = true;
            }
        }
        // Cancelling is looked at between entries, so the entry in hand, even a large archive, is
        // finished first.
        if (reporter_.CancelRequested()) {
            outcome_.result = MergeResult::Cancelled;
            break;
        }
        if (writeFailed_)
            break;
    }
    work_.reset();

    // An index from before would not match the records now in the destination, so it goes even if
    // no new one can be built.
    for (const std::string& qix : platform::FindShapeSiblings(job_.destination, "qix")) {
        std::error_code ec;
        fs::remove(fs::path(qix), ec);
    }
    if (writeFailed_) {
        // A destination cut short would read as a smaller merge.
        DeleteShapeSetSiblings(job_.destination);
    } else if (!IsFile(job_.destination)) {
        Problem("合成できるShapeファイルがなかったため、「" + job_.destination + "」は作成されませんでした。");
    } else if (!toolcommon::BuildQixIndex(job_.destination)) {
        Problem("「" + job_.destination + "」の索引ファイル（.qix）を作成できません。");
    }
    // After a failed write the set is gone, and word of shortened texts in it would only mislead.
    if (!writeFailed_)
        for (const std::string& cut : cuts_.Problems())
            Problem(cut);
    // Cancelled outranks Problems, though the problems found until then stay in the list.
    if (outcome_.result != MergeResult::Cancelled && !outcome_.problems.empty())
        outcome_.result = MergeResult::Problems;
    return outcome_;
}

// Unpacks one archive and appends its top-level Shape files in archive order. A work folder or
// archive that cannot be used is a problem of this entry alone, so the result is true and the job
// goes on.
bool Merger::MergeArchive(const toolcommon::GsiCode& entry, const std::string& path)
{
    // If the folder could not be made, the object stays with its empty path, and each later
    // archive reports the same problem.
    if (!work_)
        work_ = std::make_unique<toolcommon::PrivateWorkFolder>(job_.workParent, "TempUnZip-");
    if (work_->Path().empty()) {
        Problem("「" + path + "」を展開する作業フォルダーを作成できません。");
        return true;
    }
    // Limits the unpacking to the files a Shape set can bring to the destination; the dot that
    // kCopiedExtensions leaves out is put in front.
    std::vector<std::string> wanted;
    for (const std::string& extension : kCopiedExtensions)
        wanted.push_back("." + extension);
    const toolcommon::ZipExtraction extraction = toolcommon::ExtractZipEntries(path, work_->Path(), wanted);
    if (!extraction.opened) {
        Problem("「" + path + "」: " + extraction.error + "。");
        return true;
    }
    // An entry that could not be unpacked is reported, and the shapes that were written are still
    // merged.
    for (const toolcommon::ZipEntryProblem& skipped : extraction.skipped)
        Problem("「" + path + "」の「" + skipped.entry + "」: " + skipped.reason + "。");

    const std::vector<std::string> shapes = TopLevelShapes(extraction, work_->Path());
    const int n = static_cast<int>(shapes.size());
    for (int i = 1; i <= n; ++i) {
        const std::string& shape = shapes[static_cast<std::size_t>(i - 1)];
        const std::string name = toolcommon::FileNameWithExtension(shape.c_str());
        reporter_.SetText(kSourceText, QStringLiteral("状況: %1/%2 %3 から 合成中...").arg(i).arg(n).arg(Q(name)));
        reporter_.SetPos(kSourceBar, toolcommon::ProgressPercent(i, n));
        std::optional<std::string> value;
        // Under ZipName all shapes of the archive share its title; under ShapeName each has its
        // own.
        if (job_.fileNameMode == FileNameMode::ZipName)
            value = ArchiveTitle(entry.name);
        else if (job_.fileNameMode == FileNameMode::ShapeName)
            value = toolcommon::GetFileTitlePart(shape);
        const AppendStatus status = AppendShapeFile(shape, value);
        if (writeFailed_)
            break;
        if (status == AppendStatus::TypeDiffers) {
            Problem("「" + path + "」の「" + name + "」はShapeの種類が合成先と違うため合成しませんでした。この圧縮ファイルの以降のファイルも合成していません。");
            break;
        }
    }
    lastListSize_ = n;
    // The next archive is unpacked into the same folder, where a leftover .prj, for one, would be
    // taken for part of a set with the same name.
    toolcommon::ClearFolder(work_->Path());
    return true;
}

// Founds the destination with this source or appends to the one that exists. The order of the
// append matters: types are compared before anything is changed, so TypeDiffers leaves the
// destination as it was; the encoding is settled next, because the names and widths of new fields
// depend on it; records come last, when all columns exist. An empty optional for value means that
// the source has no file name to record.
AppendStatus Merger::AppendShapeFile(const std::string& source, const std::optional<std::string>& value)
{
    SAHooks hooks = platform::QuietShapeHooks();
    // The missing file is the sign that no source has founded the destination yet. If this one
    // does not open, the next source comes here again and gets its chance.
    if (!IsFile(job_.destination)) {
        // A set that does not open would become a destination no later
        // source can be added to; a damaged one would carry its damage
        // into it, and is appended record by record instead, so that what
        // it lacks is counted like any later source's.
        const SourceState state = CheckSource(source);
        if (state == SourceState::Unopenable) {
            Problem("「" + source + "」はShapeファイル（.shp、.shx、.dbf）として開けないため合成しませんでした。");
            return AppendStatus::Failed;
        }
        if (state == SourceState::Whole) {
            if (!CopyShapeFileSet(source)) {
                Problem("「" + source + "」を合成先「" + job_.destination + "」へ複写できません。"
                        + toolcommon::WriteFailureCause(job_.destination).toStdString());
                // Some files of the set may have been copied already; the flag makes Run delete
                // them.
                writeFailed_ = true;
                return AppendStatus::Failed;
            }
            // The copy brought all records along, so AddFileNameField also fills the column for
            // them and nothing is left to append.
            if (value)
                fileNameField_ = AddFileNameField(*value);
            return writeFailed_ ? AppendStatus::Failed : AppendStatus::Appended;
        }
        // The set made here has no records. Control goes on to the append below, which reads the
        // damaged source one record at a time.
        if (!CreateEmptyDestination(source))
            return WriteFailed();
        // There are no records to fill yet; this only makes the column, and the values come with
        // the append.
        if (value)
            fileNameField_ = AddFileNameField(*value);
        if (writeFailed_)
            return AppendStatus::Failed;
    }

    // Opened for each source and closed again at the end, where a failed close counts as a failed
    // write.
    toolcommon::CheckedShapeSet destination;
    if (!destination.Open(job_.destination)) {
        Problem("合成先「" + job_.destination + "」を開けません。");
        return AppendStatus::Failed;
    }
    SHPHandle to = destination.Shape();
    DBFHandle toTable = destination.Table();
    platform::ShpKeeper from(platform::OpenShape(source, "rb", &hooks));
    if (!from) {
        Problem("「" + source + "」をShapeファイルとして開けません。");
        return AppendStatus::Failed;
    }
    int toCount = 0;
    int toType = 0;
    int fromCount = 0;
    int fromType = 0;
    SHPGetInfo(to, &toCount, &toType, nullptr, nullptr);
    SHPGetInfo(from.get(), &fromCount, &fromType, nullptr, nullptr);
    // The types must be equal, not just related: SHPT_ARC and SHPT_ARCZ differ.
    if (toType != fromType)
        return AppendStatus::TypeDiffers;

    platform::DbfKeeper fromTable(DBFOpenLL(source.c_str(), "rb", &hooks));
    if (!fromTable) {
        Problem("「" + source + "」の属性テーブル（.dbf）を開けません。");
        return AppendStatus::Failed;
    }
    // A UTF-8 destination whose texts CP932 holds goes back to CP932 where
    // a CP932 source's long texts would not fit once converted: the one
    // encoding that keeps every text whole.
    std::string fileNameBytes;
    // Rewrites the destination's table in `encoding` and opens it again.
    const auto reencode = [&](platform::DbfEncoding encoding, const char* name) {
        // The table is rewritten as a file, so the set has to be closed first; a failure here is
        // one of writing and ends the job.
        if (!destination.Close())
            return WriteFailed();
        if (!toolcommon::ReencodeTable(job_.destination, encoding, &cuts_)) {
            // This gives up the current source only: writeFailed_ stays unset, and the next source
            // tries the destination again.
            Problem("合成先「" + job_.destination + "」の属性テーブル（.dbf）を" + name + "に書き換えられません。");
            return AppendStatus::Failed;
        }
        if (!destination.Open(job_.destination)) {
            Problem("「" + job_.destination + "」の属性テーブル（.dbf）を開けません。");
            return AppendStatus::Failed;
        }
        // The handles from before the close are no longer valid. Both variables are captured by
        // reference, so the code below goes on with the new ones.
        to = destination.Shape();
        toTable = destination.Table();
        return AppendStatus::Appended;
    };
    // All conditions must hold, the file name's included. TextFromUtf8 is called for its verdict;
    // fileNameBytes is not used afterwards, as the value to write is made by TableText.
    if (platform::DbfTextEncoding(toTable) == platform::DbfEncoding::Utf8 &&
        platform::DbfTextEncoding(fromTable.get()) == platform::DbfEncoding::Cp932 &&
        !toolcommon::TableTextFitsWidths(fromTable.get(), platform::DbfEncoding::Utf8) &&
        toolcommon::TableTextFits(toTable, platform::DbfEncoding::Cp932) &&
        (!value || platform::TextFromUtf8(platform::DbfEncoding::Cp932, *value, fileNameBytes))) {
        if (const AppendStatus status = reencode(platform::DbfEncoding::Cp932, "CP932"); status != AppendStatus::Appended)
            return status;
    }
    // A CP932 destination that cannot hold this source's texts (or its file
    // name) becomes UTF-8 before they are added, rather than lose them.
    if (platform::DbfTextEncoding(toTable) == platform::DbfEncoding::Cp932 &&
        (!toolcommon::TableTextFits(fromTable.get(), platform::DbfEncoding::Cp932) ||
         (value && !platform::TextFromUtf8(platform::DbfEncoding::Cp932, *value, fileNameBytes)))) {
        if (const AppendStatus status = reencode(platform::DbfEncoding::Utf8, "UTF-8"); status != AppendStatus::Appended)
            return status;
    }

    // Fields matched by type and exact name; the rest are added in source order.
    const int destinationFields = DBFGetFieldCount(toTable);
    const int sourceFields = DBFGetFieldCount(fromTable.get());
    std::vector<int> map;
    // New fields are numbered on from the last existing one. With three destination fields and
    // source fields A (found at 1), B and C (both new), map becomes 1, 3, 4.
    int next = destinationFields - 1;
    // Takes the raw bytes of a field name in the source's encoding, for TableFieldName to convert;
    // the loop below has its own decoded name.
    char name[XBASE_FLDNAME_LEN_READ + 1];
    // Names compare as decoded, so sources of another encoding than the destination match too.
    for (int j = 0; j < sourceFields; ++j) {
        const DBFFieldType type = DBFGetFieldInfo(fromTable.get(), j, nullptr, nullptr, nullptr);
        const std::string name = platform::DbfFieldName(fromTable.get(), j);
        int match = -1;
        for (int i = 0; i < destinationFields && match < 0; ++i) {
            if (DBFGetFieldInfo(toTable, i, nullptr, nullptr, nullptr) == type &&
                platform::DbfFieldName(toTable, i) == name)
                match = i;
        }
        map.push_back(match >= 0 ? match : ++next);
    }
    const platform::DbfEncoding fromEncoding = platform::DbfTextEncoding(fromTable.get());
    const platform::DbfEncoding toEncoding = platform::DbfTextEncoding(toTable);
    for (int j = 0; j < sourceFields; ++j) {
        // A number below destinationFields is a match and needs no new column. The others must be
        // added in the order in which map numbered them, since each added field takes the next
        // index.
        if (map[static_cast<std::size_t>(j)] < destinationFields)
            continue;
        int width = 0;
        int decimals = 0;
        // Only text needs another width in another encoding; numbers keep their width and
        // decimals.
        if (DBFGetFieldInfo(fromTable.get(), j, name, &width, &decimals) == FTString)
            width = toolcommon::ConvertedTextWidth(fromEncoding, toEncoding, width);
        // Passing on the native type letter keeps columns such as dates ('D') what they were.
        if (DBFAddNativeFieldType(toTable, toolcommon::TableFieldName(fromEncoding, toEncoding, name).c_str(),
                                  DBFGetNativeFieldType(fromTable.get(), j), width, decimals) < 0) {
            Problem("「" + source + "」の項目「" + platform::DbfFieldName(fromTable.get(), j) +
                    "」を合成先に追加できません。");
            map[static_cast<std::size_t>(j)] = -1;
        }
    }
    // Counted after the adds, so that it covers the new columns. written marks the columns this
    // source fills; the record loop sets the others to NULL.
    const int allFields = DBFGetFieldCount(toTable);
    std::vector<bool> written(static_cast<std::size_t>(allFields), false);
    for (const int field : map) {
        if (field >= 0 && field < allFields)
            written[static_cast<std::size_t>(field)] = true;
    }
    // Counts as filled, which keeps the NULL loop away from it.
    if (fileNameField_ >= 0 && fileNameField_ < allFields)
        written[static_cast<std::size_t>(fileNameField_)] = true;
    // The text is the same for all records of the source, so it is fitted to the column once,
    // before the loop.
    const std::string fileNameValue = value && fileNameField_ >= 0
        ? toolcommon::TableText(platform::DbfTextEncoding(toTable), *value, FieldWidth(toTable, fileNameField_))
        : std::string();
    // Compares the text cut to the column with the one cut to 1024 bytes; if it is shorter, the
    // column cut it. A title of 12 letters in a column of 10 gives 10 < 12.
    const bool fileNameCut = value && fileNameField_ >= 0 &&
        fileNameValue.size() < toolcommon::TableText(platform::DbfTextEncoding(toTable), *value, 1024).size();

    int shown = 0;
    toolcommon::SourceRecords records(source, from.get(), fromTable.get());
    for (int i = 0; i < fromCount; ++i) {
        platform::ShpObjectKeeper shape = records.Read(i);
        // A record without a usable shape is left out; the reader counts such records, and they
        // are reported together after the loop.
        if (!shape)
            continue;
        // Puts the rings of a polygon into the winding order the format asks for.
        SHPRewindObject(from.get(), shape.get());
        // The index returned is also the table row, which keeps shape and attributes paired. It
        // differs from i once a record was skipped: if source record 1 is left out, record 2 takes
        // the place after record 0.
        const int record = SHPWriteObject(to, -1, shape.get());
        if (record < 0 || destination.Failed())
            return WriteFailed();
        for (int j = 0; j < sourceFields; ++j) {
            const int field = map[static_cast<std::size_t>(j)];
            // A false result is counted as a shortened text under the source's own field name; the
            // record stays in the merge.
            if (field >= 0 && !toolcommon::CopyFieldValue(fromTable.get(), i, j, toTable, record, field))
                cuts_.Count(source, platform::DbfFieldName(fromTable.get(), j));
        }
        // Fields this source does not fill are written empty, which also
        // makes the record when the source brings no field at all.
        for (int field = 0; field < allFields; ++field) {
            if (!written[static_cast<std::size_t>(field)])
                DBFWriteNULLAttribute(toTable, record, field);
        }
        if (value && fileNameField_ >= 0) {
            DBFWriteStringAttribute(toTable, record, fileNameField_, fileNameValue.c_str());
            if (fileNameCut)
                cuts_.Count(source, kFileNameField);
        }

        // Whole percents limit the reporting to 100 updates a source. With 200 records the first
        // gives 100 / 200 = 0 and shows nothing, the second gives 1. An empty source never gets
        // here, so nothing is divided by 0.
        const int percent = 100 * (i + 1) / fromCount;
        if (percent > shown) {
            shown = percent;
            reporter_.SetText(kSourceText, QStringLiteral("状況: %1 %2% 追加中").arg(Q(source)).arg(percent));
            reporter_.SetPos(kSourceBar, percent);
        }
    }
    if (records.Skipped() > 0)
        Problem(records.Problem());
    // Errors can surface as late as the close, so the source counts as appended only after it.
    if (!destination.Close())
        return WriteFailed();
    return AppendStatus::Appended;
}

// Makes a destination of the source's type from its table, without records, and copies the
// remaining side files. False stands for a source that does not open as well as for a failed
// write; the caller treats both as a failed write.
bool Merger::CreateEmptyDestination(const std::string& source)
{
    SAHooks hooks = platform::QuietShapeHooks();
    platform::ShpKeeper from(platform::OpenShape(source, "rb", &hooks));
    platform::DbfKeeper fromTable(from ? DBFOpenLL(source.c_str(), "rb", &hooks) : nullptr);
    if (!from || !fromTable)
        return false;
    int type = 0;
    SHPGetInfo(from.get(), nullptr, &type, nullptr, nullptr);
    toolcommon::CheckedShapeSet to;
    // Closed at once, because AddFileNameField and the append each open the files themselves.
    if (!to.Create(job_.destination, type, fromTable.get()) || !to.Close())
        return false;
    for (const std::string& extension : kCopiedExtensions) {
        // These three have just been made; the source's own files copied over them would bring the
        // damage back.
        if (extension == "shp" || extension == "shx" || extension == "dbf")
            continue;
        // A side file the source does not have is no error.
        const std::vector<std::string> found = platform::FindShapeSiblings(source, extension.c_str());
        if (found.empty())
            continue;
        std::error_code ec;
        fs::copy_file(fs::path(found.front()),
                      fs::path(platform::ShapeSiblingPath(job_.destination, extension.c_str(), platform::SiblingCase::Lower)),
                      fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    return true;
}

// Copies the files of the set one by one, replacing those already at the destination. A missing
// side file is passed over, but without a .shp the result is false, since there would be no
// destination to add to.
bool Merger::CopyShapeFileSet(const std::string& source)
{
    bool copiedShape = false;
    for (const std::string& extension : kCopiedExtensions) {
        const std::vector<std::string> found = platform::FindShapeSiblings(source, extension.c_str());
        if (found.empty())
            continue;
        // The .shp takes the destination path exactly as the job gives it, because later sources
        // look for that very name; the other files get a lower-case extension next to it.
        const std::string target = extension == "shp"
            ? job_.destination
            : platform::ShapeSiblingPath(job_.destination, extension.c_str(), platform::SiblingCase::Lower);
        std::error_code ec;
        fs::copy_file(fs::path(found.front()), fs::path(target), fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
        if (extension == "shp")
            copiedShape = true;
    }
    return copiedShape;
}

// Adds the FileName column and gives each record already in the table this value, which is right
// only while all records come from the founding source. Returns the column's index, or -1 when it
// could not be added; the merge then goes on without file names.
int Merger::AddFileNameField(const std::string& value)
{
    // Declared ahead of the table so that it outlives the handle whose writes it watches.
    platform::ShapeWriteCheck check;
    platform::DbfKeeper table(DBFOpenLL(job_.destination.c_str(), "rb+", check.Hooks()));
    if (!table) {
        Problem("合成先「" + job_.destination + "」に項目「FileName」を追加できません。");
        return -1;
    }
    // The width counts CP932 bytes; a UTF-8 table needs room for its longer texts.
    const platform::DbfEncoding encoding = platform::DbfTextEncoding(table.get());
    const int width = toolcommon::ConvertedTextWidth(platform::DbfEncoding::Cp932, encoding, width_);
    const int field = DBFAddField(table.get(), kFileNameField, FTString, width, 0);
    if (field < 0) {
        Problem("合成先「" + job_.destination + "」に項目「FileName」を追加できません。");
        return -1;
    }
    const std::string text = toolcommon::TableText(encoding, value, static_cast<std::size_t>(width));
    const int records = DBFGetRecordCount(table.get());
    for (int record = 0; record < records; ++record)
        DBFWriteStringAttribute(table.get(), record, field, text.c_str());
    // One cut for each record just filled. In a destination made empty that is 0, and the append
    // counts the cuts instead.
    if (text.size() < toolcommon::TableText(encoding, value, 1024).size())
        cuts_.Count(job_.destination, kFileNameField, records);
    // Closing writes out what is still held back, so the check is asked only afterwards.
    table.reset();
    if (check.Failed())
        WriteFailed();
    return field;
}

} // namespace

// Rounds the longest name, in CP932 bytes, up to a multiple of ten with at least one byte to
// spare, and stops at 254. 23 bytes give 30, 20 also give 30, 260 give 254, and an empty list
// gives 10.
int FileNameFieldWidth(const std::vector<std::string>& utf8Names)
{
    std::size_t longest = 0;
    for (const std::string& name : utf8Names) {
        std::string cp932;
        toolcommon::Utf8ToAnsi(name.c_str(), cp932);
        longest = std::max(longest, cp932.size());
    }
    return static_cast<int>(std::min<std::size_t>(longest / 10 * 10 + 10, 254));
}

// Gathers the names the FileName column will have to hold. The choice must follow the values set
// in Run and MergeArchive; a name left out here could turn out too long for the column and be cut.
std::vector<std::string> FileNameValues(const MergeJob& job)
{
    std::vector<std::string> names;
    if (job.fileNameMode == FileNameMode::None)
        return names;
    for (const toolcommon::GsiCode& entry : job.jobs) {
        if (EndsWithNoCase(entry.name, "zip")) {
            if (job.fileNameMode == FileNameMode::ZipName) {
                names.push_back(ArchiveTitle(entry.name));
                continue;
            }
            // Only the archive's list of entries is read, nothing is unpacked. An archive that
            // cannot be listed adds no names.
            if (const auto listed = toolcommon::ListZipEntries(entry.folder + "/" + entry.name)) {
                for (const std::string& path : *listed) {
                    // The same choice as in TopLevelShapes: what lies in subfolders is not merged
                    // and must not widen the column.
                    if (path.find('/') == std::string::npos && EndsWithNoCase(path, ".shp"))
                        names.push_back(toolcommon::GetFileTitlePart(path));
                }
            }
        } else if (job.fileNameMode == FileNameMode::ShapeName && EndsWithNoCase(entry.name, "shp")) {
            names.push_back(toolcommon::GetFileTitlePart(entry.name));
        }
    }
    return names;
}

MergeOutcome RunMergeJob(const MergeJob& job, toolcommon::JobReporter& reporter)
{
    // A new Merger for each call, so no counter or flag carries over from an earlier job.
    Merger merger(job, reporter);
    return merger.Run();
}

std::string MergeEndMessage(const MergeOutcome& outcome)
{
    // Cancelling is tested first, so its heading appears even when there are no problems; the
    // plain end message needs an empty list.
    std::string heading;
    if (outcome.result == MergeResult::Cancelled)
        heading = "ユーザーがキャンセルしました。";
    else if (outcome.problems.empty())
        return "変換が終了しました。";
    else
        heading = "合成を終えましたが、次の問題がありました。";
    return toolcommon::ProblemListText(heading, outcome.problems, outcome.logPath);
}

// Wider than kCopiedExtensions: the spatial indexes are not copied from a source but belong to the
// set when it is deleted.
const std::vector<std::string>& ShapeSetExtensions()
{
    static const std::vector<std::string> extensions = {"shp", "shx", "dbf", "qix", "prj",
                                                        "cpg", "sbn", "sbx", "shp.xml"};
    return extensions;
}

// Removes whatever exists of the set, the .shp included. Errors are ignored, so a file that cannot
// be removed stays behind without notice.
void DeleteShapeSetSiblings(const std::string& shapePath)
{
    for (const std::string& extension : ShapeSetExtensions()) {
        for (const std::string& sibling : platform::FindShapeSiblings(shapePath, extension.c_str())) {
            std::error_code ec;
            fs::remove(fs::path(sibling), ec);
        }
    }
}

} // namespace mergeling
