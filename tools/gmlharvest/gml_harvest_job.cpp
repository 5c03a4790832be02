/*
 * Turns the zip archives of a run list into Shape sets and reports how the run ended. Harvest::Run
 * makes the private work folder and hands the archives one by one to ConvertArchive, which
 * extracts them, clears the mesh's sets for an "ALL" archive, converts the files through
 * ConvertFile and then builds the indexes. ConvertFile looks the feature word up in kDispatch and
 * calls the shared converter for the layers of that row, after KeptSets has copied an appended set
 * aside. Problems gather in one outcome, while failed_ and the reporter's cancel state decide
 * whether the loops go on.
 */
#include "tools/gmlharvest/gml_harvest_job.h"

// Before GDAL-style headers, whose TRUE and FALSE macros would hide the BOOL constants.
#include "tools/common/tool_files.h"

#include "tools/common/problem_list.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/zip_extract.h"
#include "tools/gmlharvest/gml_feature_converter.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace gmlharvest {

namespace {

using M = GmlMember;

// RdCompt is among the layers so that an "ALL" archive clears it and it
// gets its index like every other layer.
const std::vector<std::string> kOutputLayers = {
    "Cstline", "AdmArea", "AdmBdry", "AdmPt", "BldA",  "BldL",    "RdEdg",  "RdEdgB",
    "WA",      "WL",      "WStrA",   "WStrL", "CommBdry", "CommPt", "Cntr", "Cntr100",
    "ElevPt",  "RailCL",  "RailCLB", "SakuDou", "GCP",  "SBAPt",   "SBBdry", "RdCompt",
};

// One GML file can feed several layers: an RdEdg file is read twice, for RdEdg and RdEdgB, and a
// RailCL file three times.
struct DispatchRow {
    const char* word;
    std::vector<GmlMember> members; // each writes the layer of its own name
};

// Matched by exact case in ConvertFile. A plain word that is not in this table is passed over
// without a problem of its own; only an archive in which no file was converted gets one.
const std::vector<DispatchRow> kDispatch = {
    {"GCP", {M::GCP}},
    {"Cstline", {M::Cstline}},
    {"AdmArea", {M::AdmArea}},
    {"AdmBdry", {M::AdmBdry}},
    {"AdmPt", {M::AdmPt}},
    {"RdEdg", {M::RdEdg, M::RdEdgB}},
    {"RdCompt", {M::RdCompt}},
    {"RailCL", {M::RailCL, M::RailCLB, M::SakuDou}},
    {"Cntr", {M::Cntr, M::Cntr100}},
    {"ElevPt", {M::ElevPt}},
    {"WA", {M::WA}},
    {"WL", {M::WL}},
    {"WStrA", {M::WStrA}},
    {"WStrL", {M::WStrL}},
    {"BldA", {M::BldA}},
    {"BldL", {M::BldL}},
    {"CommBdry", {M::CommBdry}},
    {"CommPt", {M::CommPt}},
    {"SBBdry", {M::SBBdry}},
    {"SBAPt", {M::SBAPt}},
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Folds ASCII letters only, so "All" equals "ALL" while the bytes of multibyte characters are
// compared as they are.
bool EqualsNoCase(const std::string& a, const char* b)
{
    const std::string other(b);
    if (a.size() != other.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(other[i])))
            return false;
    }
    return true;
}

bool IsFile(const std::string& path)
{
    // With the error code a path that is missing or cannot be examined counts as no file instead
    // of throwing.
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

void MakeFolder(const std::string& folder)
{
    std::error_code ec;
    fs::create_directories(fs::path(folder), ec);
}

// The sets an appending archive writes to, each copied whole beside itself
// before its first write. A conversion that fails puts back only its own
// set, as it was before that one file; an archive that stops part way must
// leave every set as it was before the archive, or a rerun would append its
// earlier files twice. Putting back is renames, which a full disk allows.
class KeptSets {
public:
    // False when the set could not be copied aside; nothing was kept then.
    bool Keep(const std::string& shapePath)
    {
        // One copy per archive: when a second RdEdg file of the same archive comes, the set
        // already holds the first one's records, and copying again would overwrite the state to go
        // back to.
        if (std::find(shapes_.begin(), shapes_.end(), shapePath) != shapes_.end())
            return true;
        std::vector<std::pair<std::string, std::string>> copies;
        for (const std::string& file : toolcommon::ShapeSetFiles(shapePath)) {
            std::error_code ec;
            // Parts that do not exist get no copy, which is how PutBack later tells that the
            // archive made them.
            if (!fs::exists(fs::path(file), ec))
                continue;
            const std::string copy = file + kSuffix;
            if (!fs::copy_file(fs::path(file), fs::path(copy), fs::copy_options::overwrite_existing, ec)) {
                fs::remove(fs::path(copy), ec);
                // All or nothing: the copies made so far go too, so no half-kept set is left for
                // PutBack.
                for (const auto& made : copies)
                    fs::remove(fs::path(made.second), ec);
                return false;
            }
            copies.emplace_back(file, copy);
        }
        // Recorded even when no part of the set existed, so that PutBack still visits the set and
        // removes what the archive created.
        shapes_.push_back(shapePath);
        copies_.insert(copies_.end(), copies.begin(), copies.end());
        return true;
    }

    // Every kept set as it was; a set that was not there is removed. The
    // sets that could not be put back whole.
    std::vector<std::string> PutBack()
    {
        std::vector<std::string> failed;
        for (const std::string& shape : shapes_) {
            bool ok = true;
            std::error_code ec;
            // First remove the parts that have no copy, since these came into being during the
            // archive; the parts with a copy are replaced by the renames below.
            for (const std::string& file : toolcommon::ShapeSetFiles(shape)) {
                const bool kept = std::any_of(copies_.begin(), copies_.end(),
                                              [&](const auto& copy) { return copy.first == file; });
                if (!kept && fs::exists(fs::path(file), ec) && !fs::remove(fs::path(file), ec))
                    ok = false;
            }
            for (const auto& [file, copy] : copies_) {
                // copies_ is one flat list for all sets, so a copy is matched by folder and stem.
                // The stem alone would not do: RdEdg/5339/533945.shp and RdEdgB/5339/533945.shp
                // share it.
                if (fs::path(file).parent_path() != fs::path(shape).parent_path() ||
                    fs::path(file).stem() != fs::path(shape).stem())
                    continue;
                fs::rename(fs::path(copy), fs::path(file), ec);
                if (ec)
                    ok = false;
            }
            if (!ok)
                failed.push_back(shape);
        }
        // Only the lists are emptied. A copy whose rename failed stays on disk beside its set,
        // because the later Drop no longer knows it.
        Forget();
        return failed;
    }

    // Accepts the archive's writes: the copies are deleted and the sets stay as they are now.
    void Drop()
    {
        std::error_code ec;
        for (const auto& copy : copies_)
            fs::remove(fs::path(copy.second), ec);
        Forget();
    }

    ~KeptSets() { Drop(); }

private:
    // Added after the whole file name, as in 533945.shp.harvest-kept, so each copy lies in its
    // set's folder and going back needs only a rename.
    static constexpr const char* kSuffix = ".harvest-kept";

    void Forget()
    {
        shapes_.clear();
        copies_.clear();
    }

    std::vector<std::string> shapes_;
    std::vector<std::pair<std::string, std::string>> copies_; // file, its copy
};

// The state of one run. It holds references to the job and the reporter, so both must outlive it.
// appending_, kept_, archiveConverted_ and archiveCuts_ belong to the current archive and start
// afresh with the next; failed_, cuts_ and outcome_ last for the whole run.
class Harvest {
public:
    Harvest(const GmlHarvestJob& job, toolcommon::JobReporter& reporter)
        : job_(job), reporter_(reporter), converter_(&reporter)
    {
    }

    GmlHarvestOutcome Run();

private:
    // False when the job is to stop after this archive.
    bool ConvertArchive(int k, int total, const toolcommon::GsiCode& entry);
    // False when the converter failed.
    bool ConvertFile(int k, int total, const std::string& archive, const std::string& gml, const GmlArchiveName& mesh);
    void BuildIndexes(const GmlArchiveName& mesh);
    std::string ShapePath(const std::string& layer, const GmlArchiveName& mesh) const
    {
        return job_.outputFolder + "/" + layer + "/" + mesh.mesh1 + "/" + mesh.mesh2 + ".shp";
    }
    void Problem(const std::string& text) { outcome_.problems.push_back(text); }

    const GmlHarvestJob& job_;
    toolcommon::JobReporter& reporter_;
    GmlFeatureConverter converter_;
    std::unique_ptr<toolcommon::PrivateWorkFolder> work_;
    // Set when the work folder cannot be made or a file fails to convert; it ends the loop over
    // the archives and is not taken back.
    bool failed_ = false;
    bool appending_ = false; // the current archive adds to the sets there
    KeptSets kept_;
    int archiveConverted_ = 0; // GML files of the current archive converted
    // Texts cut to their fields: those of the current archive join the
    // run's once the archive's writes are kept.
    toolcommon::TextCuts archiveCuts_;
    toolcommon::TextCuts cuts_;
    GmlHarvestOutcome outcome_;
};

GmlHarvestOutcome Harvest::Run()
{
    reporter_.SetText(kArchiveTextId, QStringLiteral("作業状況:ファイル数計算中..."));
    outcome_.logPath = job_.outputFolder + "/" + kGmlHarvestLogName;
    const int total = static_cast<int>(job_.runList.size());
    // An empty run list makes no work folder and ends as Complete with no converted files, for
    // which GmlHarvestEndMessage has its own text.
    if (total > 0) {
        work_ = std::make_unique<toolcommon::PrivateWorkFolder>(job_.workParent, "gmlharvest-");
        if (work_->Path().empty()) {
            Problem("解凍作業フォルダー「" + job_.workParent + "」の中に作業用のフォルダーを作成できません。");
            failed_ = true;
        }
    }
    for (int k = 1; k <= total && !failed_; ++k) {
        if (!ConvertArchive(k, total, job_.runList[static_cast<std::size_t>(k - 1)]))
            break;
    }
    work_.reset();
    for (const std::string& cut : cuts_.Problems())
        Problem(cut);

    // The order ranks the results: a failure outweighs a cancel, and a cancel outweighs problems.
    // If none applies, the outcome keeps its initial Complete.
    if (failed_)
        outcome_.result = GmlHarvestResult::Failed;
    else if (reporter_.CancelRequested())
        outcome_.result = GmlHarvestResult::Cancelled;
    else if (!outcome_.problems.empty())
        outcome_.result = GmlHarvestResult::Problems;
    return outcome_;
}

// The order of the stages matters: the name is checked before anything is touched, old sets are
// deleted only once the archive has opened, and the indexes come after the writes were kept or put
// back. An archive that is merely skipped returns true, so the loop goes on.
bool Harvest::ConvertArchive(int k, int total, const toolcommon::GsiCode& entry)
{
    const std::string archive = entry.folder + "/" + entry.name;
    reporter_.SetText(kArchiveTextId, QString());
    reporter_.SetText(kGmlStatusTextId, QString());
    reporter_.SetPos(kArchiveBarId, 0);
    reporter_.SetPos(kGmlProgressBarId, 0);

    const GmlArchiveName mesh = ParseGmlArchiveName(entry.name);
    // The codes become folder and file names, for the deletion as well as for the output, so they
    // are checked before the first path is built.
    if (!IsPlainGmlName(mesh.mesh1) || !IsPlainGmlName(mesh.mesh2)) {
        Problem("「" + archive + "」は名前からメッシュコードを読み取れないため変換しませんでした。");
        return true;
    }

    const toolcommon::ZipExtraction extraction = toolcommon::ExtractZipEntries(archive, work_->Path(), {".xml"});
    if (!extraction.opened) {
        Problem("「" + archive + "」: " + extraction.error + "。");
    } else {
        const int count = static_cast<int>(extraction.written.size() + extraction.skipped.size());
        reporter_.SetText(kArchiveTextId,
                          QStringLiteral("変換状況: %1/%2 %3 解凍中...").arg(count).arg(count).arg(Q(entry.name)));
        reporter_.SetPos(kArchiveBarId, 100);
    }
    for (const toolcommon::ZipEntryProblem& skipped : extraction.skipped)
        Problem("「" + archive + "」の「" + skipped.entry + "」: " + skipped.reason + "。");

    // An archive that cannot be read must not cost the mesh its sets.
    if (extraction.opened && EqualsNoCase(mesh.kind, "ALL")) {
        for (const std::string& layer : kOutputLayers)
            toolcommon::DeleteShapeFileSet(ShapePath(layer, mesh));
    }

    archiveConverted_ = 0;
    appending_ = !EqualsNoCase(mesh.kind, "ALL");
    for (const std::string& gml : extraction.written) {
        // The extracted paths begin with the work folder; its length plus one for the slash leaves
        // the entry's own name, in which a further slash means a subfolder.
        const std::string relative = gml.substr(work_->Path().size() + 1);
        if (relative.find('/') != std::string::npos) {
            Problem("「" + archive + "」の「" + relative + "」はフォルダーの中にあるため変換しませんでした。");
            continue;
        }
        if (!ConvertFile(k, total, archive, gml, mesh)) {
            failed_ = true;
            break;
        }
        if (reporter_.CancelRequested())
            break;
    }
    // Once an archive is put back its records are no longer in the output, so its cut texts must
    // not be reported either.
    if (!(failed_ && appending_))
        cuts_.Add(archiveCuts_);
    archiveCuts_ = toolcommon::TextCuts();
    // Only an appending archive has copies to return to. A failed "ALL" archive had already
    // deleted the mesh's old sets and copied nothing.
    if (failed_ && appending_) {
        const std::vector<std::string> notPutBack = kept_.PutBack();
        if (notPutBack.empty())
            Problem("「" + archive + "」の追記を取り消し、出力を追記する前の状態に戻しました。");
        for (const std::string& shape : notPutBack)
            Problem("「" + shape + "」を追記する前の状態に戻せません。");
    } else {
        kept_.Drop();
    }
    // Reported only for an archive that opened and ran to its end; after a failure or a cancel a
    // count of zero says nothing about its contents.
    if (extraction.opened && !failed_ && !reporter_.CancelRequested() && archiveConverted_ == 0)
        Problem("「" + archive + "」には変換できるGMLファイルがないため、何も変換しませんでした。");
    if (!reporter_.CancelRequested())
        BuildIndexes(mesh);
    // Leaves an empty folder for the next archive, so files skipped here, such as those in
    // subfolders, are not carried over.
    toolcommon::ClearFolder(work_->Path());
    return !failed_ && !reporter_.CancelRequested();
}

// Converts one extracted file into the layers of its row. False stops the whole job, so files that
// are only passed over return true.
bool Harvest::ConvertFile(int k, int total, const std::string& archive, const std::string& gml,
                          const GmlArchiveName& mesh)
{
    const std::string name = toolcommon::FileNameWithExtension(gml.c_str());
    const std::string word = GmlFeatureWord(name);
    // A name of 32 characters or fewer has no word; such .xml files are passed over without a
    // problem.
    if (word.empty())
        return true;
    if (!IsPlainGmlName(word)) {
        Problem("「" + archive + "」の「" + name + "」は名前から地物の種類を読み取れないため変換しませんでした。");
        return true;
    }
    MakeFolder(job_.outputFolder + "/" + word + "/" + mesh.mesh1);

    bool ok = true;
    for (const DispatchRow& row : kDispatch) {
        if (word != row.word)
            continue;
        reporter_.SetText(kArchiveTextId, QStringLiteral("変換状況: %1/%2 %3 変換中...").arg(k).arg(total).arg(Q(name)));
        reporter_.SetPos(kArchiveBarId, toolcommon::ProgressPercent(k, total));
        for (const GmlMember member : row.members) {
            const std::string layer = GmlMemberDefinition(member).name;
            MakeFolder(job_.outputFolder + "/" + layer + "/" + mesh.mesh1);
            const std::string shape = ShapePath(layer, mesh);
            // The copy must exist before the converter's first write to the set. Without it the
            // file counts as failed and the row's remaining layers are left out.
            if (appending_ && !kept_.Keep(shape)) {
                Problem("「" + shape + "」に追記する前の写しを作れないため、「" + archive + "」の「" + name +
                        "」を変換しませんでした。" + toolcommon::WriteFailureCause(shape).toStdString());
                ok = false;
                break;
            }
            const int converted = converter_.Convert(member, gml, shape);
            archiveCuts_.Add(converter_.LastCuts());
            // Unlike a missing copy, a failed conversion does not end the row: the other layers
            // are still tried, so their problems are listed in the same run.
            if (converted == 0) {
                Problem("「" + archive + "」の「" + name + "」を「" + shape + "」へ変換できません: " +
                        converter_.LastError().toStdString());
                ok = false;
            }
        }
        // Counts files, not layers: a RailCL file that wrote its three sets adds 1, and one that
        // failed in a single layer adds nothing.
        if (ok) {
            ++archiveConverted_;
            ++outcome_.convertedFiles;
        }
        break;
    }
    std::error_code ec;
    // Deleting each file when it is done keeps the work folder from holding more than the files
    // still to come and those skipped.
    fs::remove(fs::path(gml), ec);
    return ok;
}

// Walks the whole layer list for the mesh, not just the layers this archive wrote, so a set left
// without an index earlier gets one now.
void Harvest::BuildIndexes(const GmlArchiveName& mesh)
{
    for (const std::string& layer : kOutputLayers) {
        if (reporter_.CancelRequested())
            return;
        reporter_.SetText(kGmlStatusTextId, QStringLiteral("変換状況: 空間インデクス作成中..."));
        const std::string shape = ShapePath(layer, mesh);
        // A set that already has its .qix is left alone, and so is its .prj; layers without a .shp
        // for this mesh are skipped.
        if (toolcommon::QixExists(shape) || !IsFile(shape))
            continue;
        // The .prj is written only after the index succeeded, so a set yields at most one problem
        // here.
        if (!toolcommon::BuildQixIndex(shape))
            Problem("「" + shape + "」の空間インデクス（.qix）を作成できません。");
        else if (!toolcommon::WriteJgd2011Prj(shape))
            Problem("「" + shape + "」の座標系ファイル（.prj）を作成できません。");
    }
}

} // namespace

GmlHarvestOutcome RunGmlHarvestJob(const GmlHarvestJob& job, toolcommon::JobReporter& reporter)
{
    return Harvest(job, reporter).Run();
}

std::string GmlHarvestEndMessage(const GmlHarvestOutcome& outcome)
{
    std::string heading;
    switch (outcome.result) {
    case GmlHarvestResult::Complete:
        // Complete also covers a run that found nothing to convert, so the count chooses between
        // the two texts. Both return at once, without a problem list.
        if (outcome.convertedFiles > 0)
            return "変換が終了しました。";
        return "変換できるGMLファイルがなかったため、何も変換しませんでした。";
    case GmlHarvestResult::Cancelled: heading = "ユーザーがキャンセルしました。"; break;
    case GmlHarvestResult::Failed: heading = "変換に失敗したため、作業を中止しました。"; break;
    case GmlHarvestResult::Problems:
        heading = outcome.convertedFiles > 0 ? "変換を終えましたが、次の問題がありました。"
                                             : "何も変換しませんでした。次の問題がありました。";
        break;
    }
    return toolcommon::ProblemListText(heading, outcome.problems, outcome.logPath);
}

const std::vector<std::string>& GmlOutputLayers()
{
    return kOutputLayers;
}

std::string FeatureTypeName(int index)
{
    return index >= 0 && index < static_cast<int>(kOutputLayers.size()) ? kOutputLayers[static_cast<std::size_t>(index)]
                                                                          : std::string();
}

GmlArchiveName ParseGmlArchiveName(const std::string& name)
{
    // Characters from..to (1-based) of the first `to`, as far as the name goes.
    const auto part = [&name](std::size_t from, std::size_t to) {
        // Clamping to the name's length keeps substr in range. "FG-GML-5339.zip" has 15 characters
        // and gives "5339", "5339.z" and "p"; the '.' in the second part then makes ConvertArchive
        // skip the archive. A part that would begin past the end is empty.
        const std::size_t end = std::min(to, name.size());
        return end >= from ? name.substr(from - 1, end - from + 1) : std::string();
    };
    // The kind is just three characters, enough to recognise "ALL"; an archive named for RdEdg
    // gives "RdE", which simply means appending.
    return {part(8, 11), part(8, 13), part(15, 17)};
}

std::string GmlFeatureWord(const std::string& fileName)
{
    // For FG-GML-533945-RdEdg-20190101-0001.xml, 37 characters long, this takes 37 - 32 = 5
    // characters from offset 14: "RdEdg". The length test also keeps the unsigned subtraction from
    // wrapping.
    return fileName.size() > 32 ? fileName.substr(14, fileName.size() - 32) : std::string();
}

bool IsPlainGmlName(const std::string& text)
{
    if (text.empty())
        return false;
    // Without '.', '/' or '\' the text stays a single path component and cannot lead out of the
    // output folder.
    for (const char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

} // namespace gmlharvest
