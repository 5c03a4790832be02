/*
 * Runs the reprojection of one Shape file, one image or a whole folder, and holds the checks a
 * caller makes before starting one. A job loads the grid of its datum mode into the shared table,
 * converts, and empties the table again, so two jobs with a grid must not overlap. Shape sets are
 * read, transformed and written here under temporary names that replace the target at the end;
 * images go to ImageConv with the same kind of transform. The folder job opens the projections and
 * loads the grid once, then sends each collected file down one of these two ways. Results are 1
 * for success and 0 for failure.
 */
#include "tools/conversion/reprojection/reprojector_jobs.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_open.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "tools/common/job_reporter.h"
#include "tools/common/shape_files.h"
#include "tools/common/source_records.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/image_conv.h"
#include "tools/conversion/reprojection/definition_key_writer.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace reprojection {

namespace fs = std::filesystem;
using conversion::DatumMode;

namespace {

// Lower-cases the last three bytes for comparing endings, so "ROADS.SHP" gives "shp"; a shorter
// path comes back whole. The lambda takes unsigned char because tolower is undefined for negative
// values, which bytes of Japanese names can be.
std::string LowerTail(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail;
}

// Keeps the dot, so callers append a bare ending: "a/roads.shp" becomes "a/roads." and then
// "a/roads.dbf".
std::string WithoutLastThree(const std::string& path)
{
    return path.size() >= 3 ? path.substr(0, path.size() - 3) : std::string();
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

void ShowError(toolcommon::JobReporter& reporter, const QString& text)
{
    reporter.Message(text, QStringLiteral("エラーメセージ"), MB_OK);
}

// Stops at one character so that the root "/" does not turn into an empty path.
std::string TrimSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

// The projections are opened once for a whole folder; the image converter's
// Begin for each image then keeps them.
class OpenedOnceTransform : public conversion::ProjPointTransform {
public:
    using ProjPointTransform::ProjPointTransform;
    bool Begin() override
    {
        if (opened_)
            return true;
        opened_ = true;
        return ProjPointTransform::Begin();
    }

private:
    bool opened_ = false;
};

bool UsesGrid(DatumMode mode)
{
    return mode != DatumMode::None;
}

// Mode None falls to the JGD2011 file as well, which is why LoadGrid and GridFileReadable ask
// UsesGrid first.
const char* GridFileOf(DatumMode mode)
{
    return mode == DatumMode::TokyoToJgd2000 || mode == DatumMode::Jgd2000ToTokyo ? kTokyoGridFile
                                                                                  : kJgd2011GridFile;
}

// Reads the mode's grid into the table. A file that cannot be read would
// leave the table empty and shift every point by the fallback (or not at
// all), so the job stops here instead, before anything is written.
bool LoadGrid(const ReprojectJob& job, toolcommon::JobReporter& reporter, int textId, bool folderTexts)
{
    const DatumMode mode = job.systems.mode;
    if (!UsesGrid(mode))
        return true;
    // This compares addresses, not text; it holds because GridFileOf returns the constant itself.
    // A GridFileOf that built its own string would need a text comparison here.
    const bool tokyo = GridFileOf(mode) == kTokyoGridFile;
    if (tokyo)
        reporter.SetText(textId, QStringLiteral("精密変換用パラメーターファイルを読み込む中..."));
    else if (folderTexts)
        reporter.SetText(textId, QStringLiteral("精密変換用パラメーターファイル「touhokutaiheiyouoki2011.par」を読み込む中..."));
    else
        reporter.SetText(textId, QStringLiteral("精密変換用パラメーターファイルtouhokutaiheiyouoki2011.parを読み込む中..."));
    // Emptied before the read and again after a failed one, so a refused job leaves no grid behind
    // and its caller can return without ReleaseGrid.
    conversion::ClearGridParameters();
    const std::string path = GridPath(mode, job.startFolder);
    if (conversion::ReadGridParameterFileAfterTwoLines(path) <= 0) {
        conversion::ClearGridParameters();
        reporter.Message(conversion::GridFileErrorText(path), QStringLiteral("エラーメセージ"), MB_OK);
        return false;
    }
    return true;
}

void ReleaseGrid(DatumMode mode, toolcommon::JobReporter& reporter, int textId)
{
    if (!UsesGrid(mode))
        return;
    reporter.SetText(textId, QStringLiteral("精密変換用パラメーターファイルを開放中..."));
    conversion::ClearGridParameters();
}

// A Shape set written under a temporary name in the target's folder and put
// in the target's place at the end.
class ShapeSetInProgress {
public:
    // The temporary files lie in the target's own folder so that Commit can rename them without
    // crossing file systems. In process 4711 the target "/out/roads.shp" gives the stem
    // "/out/~4711_roads.", and the process number keeps two running programs apart.
    explicit ShapeSetInProgress(const std::string& target) : target_(target)
    {
        const fs::path t(target);
        const std::string folder = t.has_parent_path() ? t.parent_path().string() + "/" : std::string();
        tempStem_ = folder + "~" + std::to_string(::getpid()) + "_" + WithoutLastThree(t.filename().string());
    }
    // Without a successful Commit the temporary files go, whichever return was taken. Errors are
    // ignored because some of the three may never have been made, such as the dbf of a set without
    // a table.
    ~ShapeSetInProgress()
    {
        if (!committed_)
            for (const char* ending : {"shp", "shx", "dbf"}) {
                std::error_code ec;
                fs::remove(tempStem_ + ending, ec);
            }
    }

    std::string Temp(const char* ending) const { return tempStem_ + ending; }

    // The old set goes whole, with its index and projection file, which
    // described other shapes.
    bool Commit(bool withDbf)
    {
        // The old files must go before the renames, since a later delete would take the new set
        // with it.
        toolcommon::DeleteShapeFileSet(target_);
        const std::string stem = WithoutLastThree(target_);
        std::vector<std::pair<std::string, std::string>> moves{{Temp("shp"), target_}, {Temp("shx"), stem + "shx"}};
        if (withDbf)
            moves.emplace_back(Temp("dbf"), stem + "dbf");
        // The first rename that fails ends the loop with committed_ still false, so the destructor
        // clears the files not yet moved.
        for (const auto& [from, to] : moves) {
            std::error_code ec;
            fs::rename(from, to, ec);
            if (ec)
                return false;
        }
        committed_ = true;
        return true;
    }

private:
    std::string target_;
    std::string tempStem_;
    bool committed_ = false;
};

// Chooses the wording of the progress line in ConvertShape and nothing else: Single names both
// paths, Folder gives record number and count.
enum class ShapeTexts { Single, Folder };

std::string TargetPrjText(const CoordinateSystems& systems)
{
    return toolcommon::EsriWktOf(systems.targetEpsg, systems.targetDefinition);
}

// `prjText`: the target system's .prj, empty when it names none.
int ConvertShape(const std::string& source, const std::string& target, const std::string& prjText,
                 conversion::ProjPointTransform& transform, toolcommon::JobReporter& reporter, int textId, int barId,
                 ShapeTexts texts)
{
    // Compares the whole file sets, not just the two .shp paths, and does so before anything is
    // touched: Commit deletes the target's set, which would be the source itself if they shared
    // files. The caller must have run the transform's Begin, as it is not called here.
    if (const std::string same =
            toolcommon::OutputThatIsSource(toolcommon::ShapeSetFiles(target), toolcommon::ShapeSetFiles(source));
        !same.empty()) {
        ShowError(reporter, toolcommon::OutputIsSourceMessage(same));
        return 0;
    }
    toolcommon::MakeOutputFolder(target);
    reporter.SetText(textId, QStringLiteral("変換先のShapeファイルコピー中 "));
    // Declared before the shapelib handles, so on an early return these are destroyed first and
    // close their files before this destructor removes them.
    ShapeSetInProgress output(target);
    const bool withDbf = IsShapePath(source);
    // A lambda rather than a ready text, so the cause of the failure is looked up when a write has
    // failed.
    const auto notWritten = [&] {
        return QStringLiteral("変換先のファイルが作成できません\n") + QString::fromStdString(target) + '\n'
            + toolcommon::WriteFailureCause(target);
    };
    // Attributes do not change with the projection, so the table is copied as a file and only the
    // shapes are rewritten. A source without its .dbf is refused here, before any shape is read.
    if (withDbf) {
        std::error_code ec;
        const std::string table = WithoutLastThree(source) + "dbf";
        if (!fs::is_regular_file(table, ec)) {
            ShowError(reporter, QStringLiteral("変換元のファイルが準備できません\n") + QString::fromStdString(source));
            return 0;
        }
        fs::copy_file(table, output.Temp("dbf"), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ShowError(reporter, notWritten());
            return 0;
        }
    }
    reporter.SetText(kCaptionId, QStringLiteral("Shapeファイルの投影変換"));
    platform::ShpKeeper in(platform::OpenShape(source, "rb"));
    if (!in) {
        ShowError(reporter, QStringLiteral("変換元のファイルが準備できません\n") + QString::fromStdString(source));
        return 0;
    }
    int count = 0;
    int type = 0;
    SHPGetInfo(in.get(), &count, &type, nullptr, nullptr);
    // Has to outlive `out`, which writes through its hooks until it is closed; declaring it first
    // ensures that.
    platform::ShapeWriteCheck check;
    platform::ShpKeeper out(SHPCreateLL(output.Temp("shp").c_str(), type, check.Hooks()));
    if (!out) {
        ShowError(reporter, notWritten());
        return 0;
    }
    // The table is copied whole, so a set with records it cannot give is
    // refused rather than written with shapes and rows out of step.
    platform::DbfKeeper table(withDbf ? DBFOpen(source.c_str(), "rb") : nullptr);
    toolcommon::SourceRecords records(source, in.get(), table.get());
    int firstBad = -1;
    const QString sourceText = QString::fromStdString(source);
    const QString targetText = QString::fromStdString(target);
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        // Widened to long long because (i + 1) * 100 would overflow an int beyond some 21 million
        // records. With 250 records, i = 2 gives 300 / 250 = 1 and the first progress text; later
        // records with the same percentage stay silent. An empty file never enters the loop, so
        // count is not zero here.
        const int percent = static_cast<int>(static_cast<long long>(i + 1) * 100 / count);
        if (percent > shown) {
            shown = percent;
            reporter.SetText(textId, texts == ShapeTexts::Single
                                         ? QStringLiteral("%1, No %2, -> %3 %4% 変換中 ")
                                               .arg(sourceText)
                                               .arg(i)
                                               .arg(targetText)
                                               .arg(percent)
                                         : QStringLiteral("%1 / %2  %3% 変換中 ").arg(i).arg(count).arg(percent));
            reporter.SetPos(barId, percent);
        }
        // A record of another type than its file's cannot be written into the new one.
        platform::ShpObjectKeeper shape = records.Read(i);
        // An unreadable record does not end the loop: the rest are still read so that the refusal
        // below can cover them all, with the first one's number.
        if (!shape) {
            if (firstBad < 0)
                firstBad = i;
            continue;
        }
        TransformShapeVertices(shape.get(), transform);
        // -1 appends, so record i of the source becomes record i of the target and stays beside
        // row i of the copied table. This holds only while no record is left out.
        if (SHPWriteObject(out.get(), -1, shape.get()) < 0) {
            ShowError(reporter, notWritten());
            return 0;
        }
        if (reporter.RunState().load() <= 0)
            break;
    }
    // Closed by hand, ahead of the end of scope, because the check and the renames below need a
    // finished file.
    out.reset();
    in.reset();
    // The set is still under its temporary names at this point, so returning leaves an existing
    // target as it was. firstBad counts from 0, the message from 1.
    if (records.Skipped() > 0) {
        ShowError(reporter, QString::fromStdString(records.Refusal()) +
                                QStringLiteral("\n(最初の読めないレコードは %1 番です。)").arg(firstBad + 1));
        return 0;
    }
    // The header and the index go out while closing, unchecked by shapelib.
    if (check.Failed() || !output.Commit(withDbf)) {
        ShowError(reporter, notWritten());
        return 0;
    }
    // Other programs read the new set by its own system and the source's text encoding.
    if ((!prjText.empty() && !toolcommon::WriteProjectionFile(target, prjText))
        || (withDbf && !toolcommon::CopyCodePageFile(source, target))) {
        // The shapes are in place by now and stay there; the 0 reports that a file beside them is
        // missing.
        ShowError(reporter, toolcommon::OutputNotWrittenMessage(target));
        return 0;
    }
    reporter.SetText(textId, QStringLiteral("検索用インデクスqix作成中 "));
    // Commit removed the old index, so this one is built from the new coordinates. Its outcome
    // does not change the result.
    if (!toolcommon::QixExists(target))
        toolcommon::BuildQixIndex(target);
    return 1;
}

conversion::ImageConvOptions ImageOptions(int barId, int textId)
{
    conversion::ImageConvOptions options;
    options.progressBarId = barId;
    options.statusTextId = textId;
    options.software = QStringLiteral("Reprojector 1.0.0");
    return options;
}

// Whether `inner` is `outer` or lies below it, component by component.
bool IsWithin(const fs::path& inner, const fs::path& outer)
{
    // Whole components are compared, so "/data/maps2" is not within "/data/maps", as a plain text
    // prefix would have it.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue; // the empty last component of "a/b/"
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

// Follows links in the part of the path that exists and normalises the rest, so a target folder
// not yet made can be compared too. A link to the source folder thus counts as the source. If that
// fails, the absolute path is cleaned up as text without following links.
fs::path Resolved(const std::string& path)
{
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec)
        resolved = fs::absolute(fs::path(path), ec).lexically_normal();
    return fs::path(TrimSeparators(resolved.string()));
}

} // namespace

// Reads the digits in front of the first space: "4612 JGD2000" gives 4612. A text without a space
// after its first character, or one that starts with no digit, gives 0.
int EpsgCodeOfText(const std::string& text)
{
    std::size_t n = text.size() > 1 ? text.find(' ', 1) : std::string::npos;
    if (n == std::string::npos)
        return 0;
    if (n > 7)
        n = text.size();
    int code = 0;
    for (std::size_t i = 0; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before the next digit could overflow: the limit is 214748363, and 214748363 * 10 +
        // 9 still fits in an int.
        if (code > (INT_MAX - 9) / 10)
            break;
        code = code * 10 + (text[i] - '0');
    }
    return code;
}

// Works from the display texts of the two pickers. A text without "/" leaves its definition empty,
// which the transform takes as degrees. The datum mode follows from the names found in both texts;
// with "JGD2000" on both sides no pair matches and the mode stays as CoordinateSystems sets it.
CoordinateSystems ReadCoordinateSystems(const std::string& sourceText, const std::string& targetText,
                                        const std::string& pickedSource, const std::string& pickedTarget)
{
    CoordinateSystems systems;
    // Projected systems are listed as "geographic name / projection name".
    if (Contains(sourceText, "/"))
        systems.sourceDefinition = pickedSource;
    if (Contains(targetText, "/"))
        systems.targetDefinition = pickedTarget;
    systems.targetEpsg = EpsgCodeOfText(targetText);
    const std::string& s = sourceText;
    const std::string& t = targetText;
    if (Contains(s, "Tokyo") && Contains(t, "JGD2000"))
        systems.mode = DatumMode::TokyoToJgd2000;
    if (Contains(s, "JGD2000") && Contains(t, "Tokyo"))
        systems.mode = DatumMode::Jgd2000ToTokyo;
    if (Contains(s, "JGD2000") && Contains(t, "JGD2011"))
        systems.mode = DatumMode::Jgd2000ToJgd2011;
    if (Contains(s, "JGD2011") && Contains(t, "JGD2000"))
        systems.mode = DatumMode::Jgd2011ToJgd2000;
    // No single mode joins these two datums. The jobs below do not look at this flag, so the
    // caller has to test it before starting one.
    systems.refused = (Contains(s, "Tokyo") && Contains(t, "JGD2011")) || (Contains(s, "JGD2011") && Contains(t, "Tokyo"));
    return systems;
}

bool IsShapePath(const std::string& path)
{
    return LowerTail(path) == "shp";
}

// Cuts four characters, the dot included, and adds a "1" so that the proposal differs from the
// source: "/d/roads.shp" gives "/d/roads1.shp" and "/d/photo.jpg" gives "/d/photo1.tif".
std::string ProposeTarget(const std::string& source)
{
    const std::string stem = source.size() >= 4 ? source.substr(0, source.size() - 4) : std::string();
    return stem + (IsShapePath(source) ? "1.shp" : "1.tif");
}

// An empty start folder gives the bare file name, which is then looked up in the working
// directory.
std::string GridPath(DatumMode mode, const std::string& startFolder)
{
    const std::string folder = startFolder.empty() ? std::string() : TrimSeparators(startFolder) + "/";
    return folder + GridFileOf(mode);
}

// Asks for three lines because the grid reader skips two, so a file needs at least one more to
// hold any value. A missing file yields no line and fails the same way. The values themselves are
// not looked at here.
bool GridFileReadable(DatumMode mode, const std::string& startFolder)
{
    if (!UsesGrid(mode))
        return true;
    std::ifstream in(GridPath(mode, startFolder), std::ios::binary);
    std::string line;
    int lines = 0;
    while (lines < 3 && std::getline(in, line))
        ++lines;
    return lines == 3;
}

// Changes the vertices in place, always from source to target. The extents must be recomputed
// afterwards because shapelib writes the bounds stored in the object, which would still be in the
// source's coordinates. Z and M values are left alone.
void TransformShapeVertices(SHPObject* shape, conversion::ProjPointTransform& transform)
{
    for (int v = 0; v < shape->nVertices; ++v)
        transform.TransformPoint(shape->padfX[v], shape->padfY[v], +1);
    SHPComputeExtents(shape);
}

// The grid comes first, so a missing one ends the job before any file is made. Begin is called
// here because ConvertShape expects an opened transform, and the grid is released whether or not
// the conversion succeeded.
int ConvertShapeFile(const ReprojectJob& job, toolcommon::JobReporter& reporter)
{
    if (!LoadGrid(job, reporter, kTextId, false))
        return 0;
    conversion::ProjPointTransform transform(job.systems.sourceDefinition, job.systems.targetDefinition,
                                             job.systems.mode);
    transform.Begin();
    const int result = ConvertShape(job.source, job.target, TargetPrjText(job.systems), transform, reporter, kTextId,
                                    kBarId, ShapeTexts::Single);
    ReleaseGrid(job.systems.mode, reporter, kTextId);
    return result;
}

int ConvertImageFile(const ReprojectJob& job, toolcommon::JobReporter& reporter)
{
    if (job.source.empty() || job.target.empty())
        return 0;
    if (toolcommon::IsSameFile(job.target, job.source)) {
        ShowError(reporter, toolcommon::OutputIsSourceMessage(job.target));
        return 0;
    }
    reporter.SetText(kCaptionId, QStringLiteral("画像ファイルの投影変換"));
    if (!LoadGrid(job, reporter, kTextId, false))
        return 0;
    // Begin is left to the image converter, which calls it for each image.
    conversion::ProjPointTransform transform(job.systems.sourceDefinition, job.systems.targetDefinition,
                                             job.systems.mode);
    conversion::DefinitionKeyWriter keys(job.systems.targetEpsg, job.systems.targetDefinition);
    conversion::ImageConv conv(reporter, transform, keys, ImageOptions(kBarId, kTextId));
    // The dialog has asked about an existing target already.
    const int result = conv.ConvertImageLoaded(job.source, job.target);
    ReleaseGrid(job.systems.mode, reporter, kTextId);
    return result;
}

int RunFileJob(const ReprojectJob& job, toolcommon::JobReporter& reporter)
{
    return IsShapePath(job.source) ? ConvertShapeFile(job, reporter) : ConvertImageFile(job, reporter);
}

// Returns the reason for refusing the target, or an empty text when it is acceptable. The two
// folders must not overlap: a target around the source would take the source with it in
// DeleteTargetFolder, and one inside it would have CollectFiles pick up earlier output as input.
std::string CheckFolderTarget(const std::string& sourceFolder, const std::string& targetFolder)
{
    const std::string target = TrimSeparators(targetFolder);
    if (target.empty())
        return "変換先フォルターを入力してください。";
    const fs::path path(target);
    if (!path.is_absolute())
        return "変換先フォルターは絶対パスで入力してください。";
    // Tested twice: normalising catches "/data/..", while a link that leads to the root shows only
    // once it is resolved.
    if (path.lexically_normal() == path.root_path() || Resolved(target) == path.root_path())
        return "ルートフォルターは変換先フォルターにできません。";
    const std::string sourceText = TrimSeparators(sourceFolder);
    // With no source folder given there is nothing to compare, and the target passes.
    if (sourceText.empty())
        return {};
    const fs::path source = Resolved(sourceText);
    const fs::path resolved = Resolved(target);
    if (resolved == source)
        return "変換先フォルターが変換元フォルターと同じです。";
    if (IsWithin(resolved, source))
        return "変換先フォルターが変換元フォルターの中にあります。";
    if (IsWithin(source, resolved))
        return "変換先フォルターが変換元フォルターを含んでいます。";
    return {};
}

bool DeleteTargetFolder(const std::string& targetFolder)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present. A folder that does not exist counts as deleted.
    if (!fs::exists(fs::symlink_status(fs::path(TrimSeparators(targetFolder)), ec)))
        return true;
    return toolcommon::RemoveFolderTree(targetFolder) != FALSE;
}

// Adds matching files of the folder and its subfolders to `files`, which the recursion shares, so
// the number shown runs on over the whole tree. The endings must be given in lower case without a
// dot, as LowerTail returns them. A folder that cannot be opened adds nothing.
void CollectFiles(const std::string& folder, const char* ending1, const char* ending2,
                  std::vector<std::string>& files, toolcommon::JobReporter* reporter, int textId)
{
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec)
        return;
    const std::string prefix = TrimSeparators(folder) + (folder.size() > 1 ? "/" : "");
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const fs::file_status own = entry.symlink_status(ec);
        // A linked folder is not entered: it may lead back up the tree.
        if (fs::is_directory(own)) {
            CollectFiles(prefix + name, ending1, ending2, files, reporter, textId);
            continue;
        }
        const std::string tail = LowerTail(name);
        if (tail != ending1 && tail != ending2)
            continue;
        files.push_back(prefix + name);
        if (reporter)
            reporter->SetText(textId, QStringLiteral("変換ファイル数 %1").arg(files.size()));
    }
}

// Swaps the source folder at the front for the target folder and keeps the subfolders:
// "/in/a/x.shp" with "/in/" and "/out" gives "/out/a/x.shp". The comparison is on text, which fits
// because CollectFiles builds its paths from the same trimmed folder. A path that does not begin
// with it comes back unchanged.
std::string FolderTargetPath(const std::string& file, const std::string& sourceFolder,
                             const std::string& targetFolder)
{
    const std::string source = TrimSeparators(sourceFolder);
    if (file.compare(0, source.size(), source) != 0)
        return file;
    return TrimSeparators(targetFolder) + file.substr(source.size());
}

// Converts the files one after another with a single transform and a single grid load. One failed
// file makes the result 0 without stopping the rest, and a folder without matching files gives 1.
int ConvertFolderJob(const ReprojectJob& job, toolcommon::JobReporter& reporter)
{
    OpenedOnceTransform transform(job.systems.sourceDefinition, job.systems.targetDefinition, job.systems.mode);
    transform.Begin();
    reporter.SetText(kCaptionId, QStringLiteral("フォルター一括変換"));
    if (!LoadGrid(job, reporter, kFolderTextId, true))
        return 0;

    reporter.SetText(kFolderTextId, QStringLiteral("変換ファイル読み込み中..."));
    std::vector<std::string> files;
    // Only the .shp stands for a Shape set here; ConvertShape sees to its other files.
    CollectFiles(TrimSeparators(job.source), "shp", "tif", files, &reporter, kFolderTextId);

    // Folder output takes its keys from the target code alone.
    conversion::DefinitionKeyWriter keys(job.systems.targetEpsg, std::string());
    const std::string prjText = toolcommon::EsriWktOf(job.systems.targetEpsg, std::string());
    bool failed = false;
    const int m = static_cast<int>(files.size());
    for (int k = 1; k <= m; ++k) {
        const std::string& source = files[k - 1];
        const std::string target = FolderTargetPath(source, job.source, job.target);
        // Counting k from 1 brings the bar to 100 on the last file: three files give 33, 66 and
        // 100. With no files the loop is not entered, so m is not zero.
        reporter.SetPos(kFolderBarId, k * 100 / m);
        reporter.SetText(kFolderTextId, QStringLiteral("%1 -> \n%2%3  \n%4/%5 変換中 ")
                                            .arg(QString::fromStdString(job.source))
                                            .arg(QStringLiteral(" "), -5)
                                            .arg(QString::fromStdString(job.target))
                                            .arg(k)
                                            .arg(m));
        toolcommon::MakeOutputFolder(target);
        int result = 1;
        if (IsShapePath(source)) {
            result = ConvertShape(source, target, prjText, transform, reporter, kFileTextId, kFileBarId,
                                  ShapeTexts::Folder);
        } else {
            conversion::ImageConv conv(reporter, transform, keys, ImageOptions(kFileBarId, kFileTextId));
            result = conv.ConvertImageLoaded(source, target);
        }
        // A file that failed has said why; the others still go.
        if (!result)
            failed = true;
        // The same state ends the record loop in ConvertShape, so a stop during a Shape file
        // leaves both loops. The grid is still released below.
        if (reporter.RunState().load() <= 0)
            break;
    }
    ReleaseGrid(job.systems.mode, reporter, kFolderTextId);
    return failed ? 0 : 1;
}

} // namespace reprojection
