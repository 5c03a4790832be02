/*
 * Turns archives of elevation rasters or contour GML files into line shapefiles. RunContourJob
 * picks one of three loops by source kind; each unpacks an archive into the work folder, converts
 * its files one by one, deletes the unpacked files and removes the folder at the end. Rasters go
 * through GDAL's contour generator, while the GML kinds append records to a shape set with one
 * converter per format. The ContourConverter passed along holds the settings and the reporter and
 * carries back why a file failed, so its results must be read before the next file is converted.
 * An archive that cannot be used is counted and skipped, but a failed conversion ends the job.
 */
#include "tools/raster/contour_job.h"

#include "platform/desktop/message_box.h"
#include "platform/system/extract_between.h"
#include "tools/common/checked_shape_set.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/common/zip_extract.h"
#include "tools/gmlharvest/gml_xml_reader.h"
#include "tools/raster/gdal_failures.h"

#include <QString>

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace raster {
namespace {

using toolcommon::JobReporter;

// Control ids in the reporter's window: one text and bar for the files of the job, one pair for
// the progress inside a file.
constexpr int kFileText = 1001;
constexpr int kFileBar = 1000;
constexpr int kInnerText = 1028;
constexpr int kInnerBar = 1027;
// Buffer size for reading by line. Counting and converting must share it, as a longer line arrives
// in several reads and each read counts as one.
constexpr int kLineBytes = 256;
// Stands for a contour whose elevation or level was not given.
constexpr int kNoElevation = -9999;

const QString kErrorCaption = QStringLiteral("エラーメセージ");

// GDALOpen and the driver lookup find nothing until the drivers are registered; call_once keeps
// this to one registration per process, also with several threads.
void RegisterGdalOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

std::string FileNameOf(const std::string& path)
{
    return toolcommon::FileNameWithExtension(path.c_str());
}

// A converter without a reporter works silently, so the converters may call this unconditionally.
void ShowInner(ContourConverter& c, const QString& text, int percent)
{
    if (!c.reporter)
        return;
    c.reporter->SetText(c.textId, text);
    c.reporter->SetPos(c.barId, percent);
}

struct CallbackState {
    ContourConverter* converter;
    int lastShown = 0;
};

// GDAL passes a fraction from 0 to 1: 0.256 gives 25.6 and is shown as 25. A value below one
// percent resets the last shown figure, so a new run starts from zero.
int CPL_STDCALL ContourProgressCallback(double fraction, const char*, void* data)
{
    auto* state = static_cast<CallbackState*>(data);
    const double p = fraction * 100.0;
    if (p < 1.0)
        state->lastShown = 0;
    if (p > state->lastShown) {
        const int shown = static_cast<int>(p);
        ShowInner(*state->converter, QStringLiteral("変換状況: %1% 完了...").arg(shown), shown);
        state->lastShown = shown;
    }
    // A nonzero result tells GDAL to go on. Cancelling is therefore looked at between files by the
    // job loops, not within one raster.
    return 1;
}

// Counts reads, not line ends: with 255 characters to a read, a line of 600 bytes counts as 3.
// Returns -1 when the file cannot be opened, which differs from 0 for an empty one.
int CountLines(const std::string& path, std::string* firstLine)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    char line[kLineBytes];
    int count = 0;
    while (std::fgets(line, sizeof line, f))
        ++count;
    if (firstLine) {
        std::rewind(f);
        // At most 49 bytes of the first line are kept, enough for the encoding name in a usual XML
        // declaration.
        char head[50] = {};
        if (std::fgets(head, sizeof head, f))
            *firstLine = head;
    }
    std::fclose(f);
    return count;
}

struct FieldSpec {
    const char* utf8Name;
    DBFFieldType type;
    int width;
};

// Creating and looking up a field both go through this conversion, so a name is compared in the
// same bytes it was stored in.
std::string FieldName(const char* utf8)
{
    std::string name;
    toolcommon::Utf8ToAnsi(utf8, name);
    return name;
}

// Marks the conversion as failed by its output, naming the set and the cause.
int OutputFailed(ContourConverter& c, const std::string& shapePath)
{
    // Callers return this function's 0 directly. The flag makes ShowConversionFailed blame the
    // output instead of the source file and delete the partial set.
    c.outputFailed = true;
    c.outputMessage = toolcommon::OutputNotWrittenMessage(shapePath);
    return 0;
}

// Opens the set for appending, or creates it with `fields`; the indexes of
// the fields in `index`. False when the set cannot be opened or made, or an
// existing table lacks a field.
bool OpenOrCreate(const std::string& shapePath, const std::vector<FieldSpec>& fields, toolcommon::CheckedShapeSet& out,
                  std::vector<int>& index)
{
    // The indexes end up in the order of `fields`, so callers may use field[0], field[1] and so on
    // by position, whether the set is new or not.
    index.clear();
    std::error_code ec;
    // The first file of an archive creates the set and the following ones append to it; the job
    // loops delete an older set beforehand.
    if (!std::filesystem::exists(shapePath, ec)) {
        if (!out.Create(shapePath, SHPT_ARC, nullptr, toolcommon::kCp932LanguageDriver)
            || !toolcommon::WriteCodePageFile(shapePath, toolcommon::kCp932CodePage))
            return false;
        for (const auto& f : fields) {
            // The last argument is the number of decimals; 0 makes the numeric fields whole
            // numbers.
            const int i = DBFAddField(out.Table(), FieldName(f.utf8Name).c_str(), f.type, f.width, 0);
            if (i < 0)
                return false;
            index.push_back(i);
        }
        return true;
    }
    if (!out.Open(shapePath))
        return false;
    for (const auto& f : fields) {
        // An existing table may hold its fields in another order, so they are looked up by name.
        const int i = DBFGetFieldIndex(out.Table(), FieldName(f.utf8Name).c_str());
        if (i < 0)
            return false;
        index.push_back(i);
    }
    return true;
}

// Reads the pairs "a b" of a coordinate list: Y is a pair's first number.
void ReadPosList(std::FILE* f, int& linesRead, std::vector<double>& xs, std::vector<double>& ys)
{
    // Expects one pair to a line: "35.5 139.2" adds 35.5 to ys and 139.2 to xs. A line without two
    // numbers is passed over, and the line with the closing tag ends the list without being
    // parsed.
    char line[kLineBytes];
    while (std::fgets(line, sizeof line, f)) {
        // Shared with the caller, so the lines of the list count towards its progress.
        ++linesRead;
        if (std::strstr(line, "</gml:posList>"))
            return;
        double a = 0, b = 0;
        if (std::sscanf(line, "%lf %lf", &a, &b) == 2) {
            ys.push_back(a);
            xs.push_back(b);
        }
    }
}

// Appends one polyline and returns its zero-based record number, or -1. The attribute row must be
// written under the same number, as shape and table are matched by position.
int WriteLine(SHPHandle shp, const std::vector<double>& xs, const std::vector<double>& ys)
{
    SHPObject* obj = SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
    if (!obj)
        return -1;
    SHPComputeExtents(obj);
    // Record -1 asks shapelib to append; the object is only needed for the write and is freed
    // whatever the outcome.
    const int record = SHPWriteObject(shp, -1, obj);
    SHPDestroyObject(obj);
    return record;
}

std::string Between(const char* line, std::string_view start, std::string_view end)
{
    std::string part;
    platform::ExtractBetween(line, start, end, &part);
    return part;
}

// Whether a one-level name part taken out of an archive name can name a file.
bool UsableNamePart(const std::string& part)
{
    // The part becomes a file or folder name below the output folder, so separators and the two
    // dot names, which would lead elsewhere, are refused.
    return !part.empty() && part.find_first_of("/\\") == std::string::npos && part != "." && part != "..";
}

// Unpacks an archive into the work folder; the files written, or false
// after a message when it cannot be opened.
bool Unpack(JobReporter& reporter, const toolcommon::GsiCode& entry, const std::string& workFolder, int textId,
            int barId, std::vector<std::string>& written)
{
    // Fails only when the archive cannot be opened. Entries that could not be unpacked are each
    // reported, and the conversion goes on with the others.
    const std::string archive = entry.folder + "/" + entry.name;
    std::error_code ec;
    // Only this user may see what is unpacked.
    if (std::filesystem::create_directories(workFolder, ec))
        std::filesystem::permissions(workFolder, std::filesystem::perms::owner_all, ec);
    auto result = toolcommon::ExtractZipEntries(archive, workFolder, {});
    if (!result.opened) {
        reporter.Message(QStringLiteral("圧縮ファイルを開けません: %1\n%2")
                             .arg(QString::fromStdString(entry.name), QString::fromStdString(result.error)),
                         kErrorCaption, MB_OK);
        return false;
    }
    for (const toolcommon::ZipEntryProblem& skipped : result.skipped)
        reporter.Message(QStringLiteral("圧縮ファイル %1 の %2 を解凍できません: %3")
                             .arg(QString::fromStdString(entry.name), QString::fromStdString(skipped.entry),
                                  QString::fromStdString(skipped.reason)),
                         kErrorCaption, MB_OK);
    // Set once the unpacking is over, so both figures are the same: 4 written and 1 skipped show
    // as 5/5. An empty archive leaves the bar at 0.
    const int n = static_cast<int>(result.written.size() + result.skipped.size());
    reporter.SetText(textId, QStringLiteral("変換状況: %1/%2 %3 解凍中...")
                                 .arg(n)
                                 .arg(n)
                                 .arg(QString::fromStdString(entry.name)));
    reporter.SetPos(barId, n > 0 ? 100 : 0);
    written = std::move(result.written);
    return true;
}

// Ignores case, so "TIF" also finds files ending in "tif", and keeps the order of the input.
std::vector<std::string> WithEnding(const std::vector<std::string>& files, const char* ending)
{
    std::vector<std::string> out;
    for (const auto& f : files)
        if (toolcommon::EndsWithNoCase(f, ending))
            out.push_back(f);
    return out;
}

void RemoveFile(const std::string& path)
{
    // With an error code the call does not throw. A file that stays behind goes with the work
    // folder at the end of the job.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void ShowNameRefused(JobReporter& reporter, const std::string& name)
{
    reporter.Message(QStringLiteral("圧縮ファイル名から出力ファイル名を作成できません: %1")
                         .arg(QString::fromStdString(name)),
                     kErrorCaption, MB_OK);
}

void ShowGmlFailed(JobReporter& reporter, const std::string& gml, const QString& why = {})
{
    QString text = QStringLiteral("等高線GMLファイルの変換が失敗しました: %1").arg(QString::fromStdString(FileNameOf(gml)));
    // The cause goes on a second line, left out when the converter gave none.
    if (!why.isEmpty())
        text += "\n" + why;
    reporter.Message(text, kErrorCaption, MB_OK);
}

// Names the output and the cause when it was the output that failed; a set
// that could not be written whole then goes, as it holds only part.
void ShowConversionFailed(JobReporter& reporter, const ContourConverter& c, const std::string& gml,
                          const std::string& output)
{
    if (c.outputFailed) {
        reporter.Message(c.outputMessage, kErrorCaption, MB_OK);
        toolcommon::DeleteShapeFileSet(output);
    } else {
        ShowGmlFailed(reporter, gml, c.sourceError);
    }
}

void ShowNothingConverted(JobReporter& reporter, const std::string& archive, const char* wanted)
{
    reporter.Message(QStringLiteral("圧縮ファイルに変換できる%1がないため、何も変換しませんでした: %2")
                         .arg(QString::fromUtf8(wanted), QString::fromStdString(archive)),
                     kErrorCaption, MB_OK);
}

// The job's result: failed, or done with every archive converted or not.
int JobResult(int result, int unconverted)
{
    // A failure outranks the count of unconverted archives. Of that count only zero or not zero
    // matters: result 1 with 2 unconverted gives incomplete.
    if (!result)
        return kContourJobFailed;
    return unconverted > 0 ? kContourJobIncomplete : kContourJobDone;
}

int RunSrtmContourJob(const ContourJobSettings& s, JobReporter& reporter)
{
    // One converter serves the whole job; the settings are narrowed to float here and used that
    // way by every conversion.
    ContourConverter c{s.useParameters, static_cast<float>(s.contourInterval), static_cast<float>(s.baseElevation),
                       &reporter, kInnerBar, kInnerText};
    reporter.RunState() = toolcommon::kRunStateRunning;
    const int total = static_cast<int>(s.jobFiles.size());
    int counter = 0;
    int result = 1;
    int unconverted = 0;
    for (const auto& entry : s.jobFiles) {
        std::vector<std::string> written;
        // Unpack has already shown the message, so the archive is just counted and the next one
        // tried.
        if (!Unpack(reporter, entry, s.workFolder, kInnerText, kInnerBar, written)) {
            ++unconverted;
            continue;
        }
        const std::vector<std::string> rasters = WithEnding(written, "TIF");
        // Needs no continue, as the loop over the rasters does nothing for an empty list.
        if (rasters.empty()) {
            ShowNothingConverted(reporter, entry.name, "TIFファイル");
            ++unconverted;
        }
        for (const auto& raster : rasters) {
            ++counter;
            reporter.SetText(kFileText, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                                            .arg(counter)
                                            .arg(total)
                                            .arg(QString::fromStdString(FileNameOf(raster))));
            reporter.SetPos(kFileBar, toolcommon::ProgressPercent(counter, total));
            // Shows its own message on failure, so the loop only has to stop.
            result = ContourRasterToShape(c, raster, s.outputFolder);
            // Removed before the result is checked, so unpacked rasters do not pile up in the work
            // folder.
            RemoveFile(raster);
            if (!result || reporter.CancelRequested())
                break;
        }
        // The break above leaves only the inner loop; the same test ends the loop over the
        // archives.
        if (!result || reporter.CancelRequested())
            break;
    }
    // Deletes the whole tree, so the work folder must hold nothing but this job's files.
    toolcommon::RemoveFolderTree(s.workFolder);
    return JobResult(result, unconverted);
}

int RunGml25000ContourJob(const ContourJobSettings& s, JobReporter& reporter)
{
    ContourConverter c{s.useParameters, static_cast<float>(s.contourInterval), static_cast<float>(s.baseElevation),
                       &reporter, kInnerBar, kInnerText};
    // Counts all entries of all archives before the work starts, as progress here runs by file. An
    // archive that cannot be listed adds nothing here and is reported later by Unpack.
    int total = 0;
    for (const auto& entry : s.jobFiles)
        if (auto list = toolcommon::ListZipEntries(entry.folder + "/" + entry.name))
            total += static_cast<int>(list->size());
    reporter.RunState() = toolcommon::kRunStateRunning;
    int counter = 0;
    int result = 1;
    int unconverted = 0;
    for (const auto& entry : s.jobFiles) {
        // The output is named by the archive without its first 3 and last 12 characters.
        if (entry.name.size() <= 15 || !UsableNamePart(entry.name.substr(3, entry.name.size() - 15))) {
            // The size is tested before the name is cut: with fewer than 15 characters the
            // unsigned length would wrap, and with exactly 15 nothing would be left.
            ShowNameRefused(reporter, entry.name);
            ++unconverted;
            continue;
        }
        // A name of 20 characters gives substr(3, 5), its characters 4 to 8. All GML files of the
        // archive go into this one set.
        const std::string output = s.outputFolder + "/" + entry.name.substr(3, entry.name.size() - 15) + ".shp";
        std::vector<std::string> written;
        if (!Unpack(reporter, entry, s.workFolder, kInnerText, kInnerBar, written)) {
            ++unconverted;
            continue;
        }
        const std::vector<std::string> gmls = WithEnding(written, "xml");
        if (gmls.empty()) {
            ShowNothingConverted(reporter, entry.name, "GMLファイル");
            ++unconverted;
        }
        // The old set is deleted only when a first file is about to be converted, so an archive
        // without GML files leaves the earlier output alone. Later files must not delete it, as
        // they append.
        bool first = true;
        for (const auto& gml : gmls) {
            // A rerun replaces the archive's set instead of doubling it.
            if (first)
                toolcommon::DeleteShapeFileSet(output);
            first = false;
            ++counter;
            reporter.SetText(kFileText, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                                            .arg(counter)
                                            .arg(total)
                                            .arg(QString::fromStdString(FileNameOf(gml))));
            reporter.SetPos(kFileBar, toolcommon::ProgressPercent(counter, total));
            result = ConvertContourGmlFile(c, gml, output);
            RemoveFile(gml);
            if (!result) {
                // Called before anything else uses the converter, because it reads the failure
                // fields set by the conversion just made.
                ShowConversionFailed(reporter, c, gml, output);
                break;
            }
            if (reporter.CancelRequested())
                break;
        }
        if (!result || reporter.CancelRequested())
            break;
    }
    toolcommon::RemoveFolderTree(s.workFolder);
    return JobResult(result, unconverted);
}

int RunFgdContourJob(const ContourJobSettings& s, JobReporter& reporter)
{
    // Clears what an earlier run may have left, so only files of this job are in the folder.
    toolcommon::RemoveFolderTree(s.workFolder);
    ContourConverter c{s.useParameters, static_cast<float>(s.contourInterval), static_cast<float>(s.baseElevation),
                       &reporter, kInnerBar, kInnerText};
    reporter.SetText(kFileText, QStringLiteral("作業状況:ファイル数計算中..."));
    reporter.RunState() = toolcommon::kRunStateRunning;
    int result = 1;
    int done = 0;
    int unconverted = 0;
    const int total = static_cast<int>(s.jobFiles.size());
    for (const auto& entry : s.jobFiles) {
        // The texts and bars still show the previous archive; they are emptied before the next one
        // starts.
        reporter.SetText(kFileText, {});
        reporter.SetText(kInnerText, {});
        reporter.SetPos(kFileBar, 0);
        reporter.SetPos(kInnerBar, 0);
        const std::string& n = entry.name;
        // Mesh parts: characters 8 to 11 and 8 to 13 of the archive name.
        if (n.size() < 14 || !UsableNamePart(n.substr(7, 4)) || !UsableNamePart(n.substr(7, 6))) {
            // At least 14 characters are required before the name is cut, so both substr calls
            // stay inside it.
            ShowNameRefused(reporter, n);
            ++unconverted;
            continue;
        }
        std::vector<std::string> written;
        if (!Unpack(reporter, entry, s.workFolder, kFileText, kFileBar, written)) {
            ++unconverted;
            continue;
        }
        int contours = 0;
        // With "543612" at characters 8 to 13 the set becomes 5436/543612.shp below the output
        // folder.
        const std::string base = s.outputFolder + "/" + n.substr(7, 4) + "/" + n.substr(7, 6);
        const std::string output = base + ".shp";
        // Deleted once per archive, before its files are looked at, as each contour file below
        // appends to the same set.
        toolcommon::DeleteShapeFileSet(output);
        ++done;
        for (const auto& gml : WithEnding(written, "xml")) {
            const std::string f = FileNameOf(gml);
            // The kind lies between the first 14 and the last 18 characters. Shorter names have
            // none, and the subtraction below would wrap.
            if (f.size() <= 32)
                continue;
            // Only a name of exactly 36 characters can match "Cntr", since 36 - 32 = 4.
            const std::string kind = f.substr(14, f.size() - 32);
            if (kind == "Cntr") {
                reporter.SetText(kFileText, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                                                .arg(done)
                                                .arg(total)
                                                .arg(QString::fromStdString(f)));
                reporter.SetPos(kFileBar, toolcommon::ProgressPercent(done, total));
                // Done only when a contour file turns up, so archives without one do not reach
                // this step.
                toolcommon::MakeOutputFolder(output);
                result = ConvertFgdContourFile(c, gml, output);
                if (!result) {
                    // Runs before the loop ends, while the converter still holds the cause of this
                    // file.
                    ShowConversionFailed(reporter, c, gml, output);
                } else if (c.contoursRead == 0) {
                    // A file of the contour kind without one contour is not what it says.
                    reporter.Message(QStringLiteral("等高線GMLファイルに等高線が一本もないため、何も変換しませんでした: %1")
                                         .arg(QString::fromStdString(f)),
                                     kErrorCaption, MB_OK);
                    ++unconverted;
                } else {
                    // Counts the files that held contours, not the contours; it decides below
                    // whether the archive gave anything at all.
                    ++contours;
                }
            }
            // Other kinds are removed here as well, unread.
            RemoveFile(gml);
            if (!result)
                break;
            if (reporter.CancelRequested()) {
                toolcommon::RemoveFolderTree(s.workFolder);
                return result;
            }
        }
        if (!result)
            break;
        // A contour file without contours was counted above and its archive may be counted again
        // here, which changes nothing in the job's result.
        if (contours == 0) {
            ShowNothingConverted(reporter, n, "等高線GMLファイル");
            ++unconverted;
            continue;
        }
        // Comes after the last file of the archive, because the index has to cover every record
        // appended to the set.
        reporter.SetText(kInnerText, QStringLiteral("変換状況: 空間インデクス作成中..."));
        if (toolcommon::BuildQixIndex(output) && !toolcommon::WriteJgd2011Prj(output)) {
            reporter.Message(toolcommon::OutputNotWrittenMessage(output), kErrorCaption, MB_OK);
            result = 0;
        }
        if (!result || reporter.CancelRequested())
            break;
    }
    toolcommon::RemoveFolderTree(s.workFolder);
    return JobResult(result, unconverted);
}

} // namespace

// Contours band 1 of a raster into a new line set and returns 1, or 0 with the set removed. On 0,
// outputFailed tells whether the output or the source was the cause.
int GenerateContours(ContourConverter& converter, const std::string& rasterPath, const std::string& shapePath)
{
    // The converter is reused from raster to raster, so an earlier failure must not colour this
    // one.
    converter.outputFailed = false;
    converter.outputMessage.clear();
    RegisterGdalOnce();
    // No levels can be spaced by zero. Leaving here, before the deletion below, keeps an existing
    // set.
    if (converter.interval == 0.0f)
        return 0;
    GDALDatasetH raster = GDALOpen(rasterPath.c_str(), GA_ReadOnly);
    if (!raster)
        return 0;
    GDALRasterBandH band = GDALGetRasterBand(raster, 1);
    if (!band) {
        CPLError(CE_Failure, CPLE_AppDefined, "Band %d does not exist on dataset.", 1);
        GDALClose(raster);
        return 0;
    }
    // Both values go to the contour generator, which then leaves out cells marked as having no
    // data.
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    OGRSpatialReferenceH srs = nullptr;
    const char* wkt = GDALGetProjectionRef(raster);
    // A raster without a projection leaves srs null, and the layer is made without one.
    if (wkt && *wkt)
        srs = OSRNewSpatialReference(wkt);

    // A rerun replaces the set.
    toolcommon::DeleteShapeFileSet(shapePath);
    int ok = 0;
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    // A vector set is created with zero size and no bands. A missing driver gives no dataset and
    // so no layer, which ends up in outputFailed.
    GDALDatasetH out = driver ? GDALCreate(driver, shapePath.c_str(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr;
    OGRLayerH layer = out ? GDALDatasetCreateLayer(out, "contour", srs, wkbLineString, nullptr) : nullptr;
    converter.outputFailed = !layer;
    // The contour writer reports a feature it cannot write (a full disk)
    // and goes on with success, and the close returns nothing: what GDAL
    // reports while the set is written counts.
    GdalFailures failures;
    if (layer) {
        // ID is created first and elev second, which makes their indexes 0 and 1, the two numbers
        // handed to the contour generator below.
        OGRFieldDefnH id = OGR_Fld_Create("ID", OFTInteger);
        OGR_Fld_SetWidth(id, 8);
        const bool idOk = OGR_L_CreateField(layer, id, FALSE) == OGRERR_NONE;
        // The layer keeps its own copy of the definition, so it is freed whether or not the field
        // was created.
        OGR_Fld_Destroy(id);
        OGRFieldDefnH elev = OGR_Fld_Create("elev", OFTReal);
        OGR_Fld_SetWidth(elev, 12);
        OGR_Fld_SetPrecision(elev, 3);
        const bool elevOk = OGR_L_CreateField(layer, elev, FALSE) == OGRERR_NONE;
        OGR_Fld_Destroy(elev);
        if (idOk && elevOk) {
            CallbackState state{&converter};
            // Levels lie at base plus multiples of interval: interval 10 and base 5 give 5, 15,
            // 25. The zero and null after them mean that no fixed levels are used.
            ok = GDALContourGenerate(band, converter.interval, converter.base, 0, nullptr, hasNoData, noData, layer,
                                     0, 1, ContourProgressCallback, &state) == CE_None;
        }
    }
    if (out) {
        // Flushing and closing write what is still buffered, so failures can be reported as late
        // as here. Both must come before the failures are counted.
        GDALFlushCache(out);
        GDALClose(out);
    }
    // Overrides a success returned by the generator. A failure of writing blames the output; any
    // other failure leaves outputFailed as it is, so the caller names the source.
    if (failures.Writing() > 0) {
        ok = 0;
        converter.outputFailed = true;
    } else if (failures.Count() > 0) {
        ok = 0;
    }
    if (converter.outputFailed)
        converter.outputMessage = toolcommon::OutputNotWrittenMessage(shapePath);
    // Released after the output is closed; the raster goes after that, as its band was read until
    // the generator returned.
    if (srs)
        OSRRelease(srs);
    GDALClose(raster);
    // Contours written before the failure are only part of the result, so nothing is left behind
    // that could pass for a full set.
    if (!ok)
        toolcommon::DeleteShapeFileSet(shapePath);
    return ok;
}

int ContourRasterToShape(ContourConverter& converter, const std::string& rasterPath, const std::string& outputFolder)
{
    // The set takes the raster's title as its name, so rasters of the same title replace each
    // other's output.
    const std::string shape = outputFolder + "/" + toolcommon::GetFileTitlePart(rasterPath) + ".shp";
    if (!GenerateContours(converter, rasterPath, shape)) {
        if (converter.reporter)
            converter.reporter->Message(converter.outputFailed
                                            ? converter.outputMessage
                                            : QStringLiteral("SRTMファイルの変換が失敗しました。Isoliner失敗。"),
                                        kErrorCaption, MB_OK);
        return 0;
    }
    return 1;
}

// Reads the file line by line, gathering type, elevation and points until the closing Cntr tag,
// where the contour is written or dropped. It relies on each tag standing on one line with its
// value. Records are appended, so several files may fill one set.
int ConvertContourGmlFile(ContourConverter& c, const std::string& gmlPath, const std::string& shapePath)
{
    std::string firstLine;
    const int lineCount = CountLines(gmlPath, &firstLine);
    if (lineCount < 0)
        return 0;
    const auto utf8At = [&](const char* tag) {
        const auto at = firstLine.find(tag);
        // In a usual XML declaration the encoding name is found at offset 30; one at the very
        // start of the line does not count.
        return at != std::string::npos && at > 0;
    };
    // Without either spelling the texts are taken over byte for byte.
    const bool utf8 = utf8At("UTF-8") || utf8At("utf-8");

    toolcommon::CheckedShapeSet out;
    std::vector<int> field;
    c.outputFailed = false;
    if (!OpenOrCreate(shapePath, {{"id", FTInteger, 10}, {"ele", FTInteger, 10}, {"type", FTString, 20}}, out, field))
        return OutputFailed(c, shapePath);
    // A source that cannot be opened returns without outputFailed, so the message names the GML
    // file.
    std::FILE* f = std::fopen(gmlPath.c_str(), "rb");
    if (!f)
        return 0;
    std::vector<double> xs, ys;
    std::string type;
    int elevation = kNoElevation;
    int linesRead = 0;
    int lastShown = 0;
    const auto progress = [&] {
        if (!c.reporter || lineCount <= 0)
            return;
        // Multiplied as long long, since an int would overflow above 21,474,836 lines. 50 of 200
        // lines give 25.
        const int percent = static_cast<int>(static_cast<long long>(linesRead) * 100 / lineCount);
        // Reports only when the whole percentage grows, not for every contour.
        if (percent > lastShown) {
            ShowInner(c, QStringLiteral("変換状況: %1/%2 GMLからShapeへ変換中...").arg(linesRead).arg(lineCount),
                      percent);
            lastShown = percent;
        }
    };
    char line[kLineBytes];
    bool ok = true;
    // Stops at the first write that fails, so the message is not held up by the rest of the file.
    while (ok && !out.Failed() && std::fgets(line, sizeof line, f)) {
        ++linesRead;
        if (std::strstr(line, "</Cntr>")) {
            // Applies only when the parameters are switched on. With interval 10, elevation 25
            // leaves 5 and is dropped while 30 stays; with base 50, elevation 40 is dropped.
            const bool dropped = c.useParameters == 1 &&
                                 (std::fmod(static_cast<double>(elevation), c.interval) > 0.1 || c.base > elevation);
            // A contour without points gets no record.
            if (!dropped && !xs.empty()) {
                // Records start at 0 and the id at 1. As r counts within the set, ids run on over
                // the files appended to it.
                const int r = WriteLine(out.Shape(), xs, ys);
                ok = r >= 0 && DBFWriteIntegerAttribute(out.Table(), r, field[0], r + 1) &&
                     DBFWriteIntegerAttribute(out.Table(), r, field[1], elevation) &&
                     DBFWriteStringAttribute(out.Table(), r, field[2], toolcommon::Cp932FieldCut(type, 20).c_str());
            }
            // Each contour carries its own values; a missing tag must not inherit the last one's.
            xs.clear();
            ys.clear();
            type.clear();
            elevation = kNoElevation;
            progress();
        } else if (std::strstr(line, "<type>")) {
            const std::string raw = Between(line, "<type>", "</type>");
            if (utf8)
                toolcommon::Utf8ToAnsi(raw.c_str(), type);
            else
                type = raw;
        } else if (std::strstr(line, "<alti>")) {
            // Text that does not start with a number leaves elevation unchanged, at kNoElevation
            // if nothing was read before.
            std::sscanf(Between(line, "<alti>", "</alti>").c_str(), "%d", &elevation);
        } else if (std::strstr(line, "<gml:posList>")) {
            // Consumes the following lines up to the end of the list, so the loop goes on behind
            // it.
            ReadPosList(f, linesRead, xs, ys);
        }
    }
    std::fclose(f);
    progress();
    // A write the library did not check fails the set too, as does its close.
    if (!out.Close())
        return OutputFailed(c, shapePath);
    return ok ? 1 : 0;
}

// Works on the reader's tokens: a Start at depth featureDepth opens a contour, its child elements
// are captured one at a time, and the End at the same depth writes it and resets the values.
// Returns 0 with sourceError set for bad content, or with outputFailed for an output problem.
int ConvertFgdContourFile(ContourConverter& c, const std::string& gmlPath, const std::string& shapePath)
{
    c.outputFailed = false;
    c.sourceError.clear();
    // Tells the caller how many contours the file held, whether or not they passed the elevation
    // filter.
    c.contoursRead = 0;
    const long long lineCount = gmlharvest::GmlXmlReader::CountReads(gmlPath) - 1;
    gmlharvest::GmlXmlReader reader;
    if (lineCount < 0 || !reader.Open(gmlPath))
        return 0;
    std::error_code sizeError;
    // Divisor of the progress. An empty file or a failed size query, which yields -1 after the
    // cast, becomes 1.
    const long long bytes = std::max<long long>(1, static_cast<long long>(std::filesystem::file_size(gmlPath, sizeError)));
    toolcommon::CheckedShapeSet out;
    std::vector<int> field;
    if (!OpenOrCreate(shapePath,
                      {{"NO", FTInteger, 10},
                       {"ID", FTString, 30},
                       {"FID", FTString, 30},
                       {"標高", FTInteger, 10},
                       {"種別", FTString, 30},
                       {"元データ", FTInteger, 10}},
                      out, field))
        return OutputFailed(c, shapePath);
    int lastShown = 0;
    const auto progress = [&](long long offset) {
        if (!c.reporter)
            return;
        // Runs by bytes read, not by lines, so a file laid out in a few long lines still moves the
        // bar. Capped at 100.
        const int percent = static_cast<int>(std::min(100LL, offset * 100 / bytes));
        if (percent > lastShown) {
            ShowInner(c, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                             .arg(std::min(reader.Line(), std::max(1LL, lineCount)))
                             .arg(std::max(1LL, lineCount))
                             .arg(QString::fromStdString(shapePath)),
                      percent);
            lastShown = percent;
        }
    };

    // The contour's values, read by element whatever the layout or the
    // prefixes: the texts of its own elements, the pairs of its coordinate
    // list (latitude first).
    enum class Text { None, Fid, Type, Level, Alti, List };
    int elevation = kNoElevation;
    int level = kNoElevation;
    std::vector<double> xs, ys;
    std::string id, fid, type, text;
    // Depth of the open contour element, 0 outside one. textDepth is the depth of the element
    // being captured and has meaning only while capture is not None.
    int featureDepth = 0;
    int textDepth = 0;
    Text capture = Text::None;
    // The half-read pair is kept outside the lambda, so a latitude at the end of one text piece is
    // joined with the longitude that opens the next.
    bool pendingLatitude = false;
    double latitude = 0.0;
    bool ok = true;
    // Each number must lie whole within one piece. "35.1 139.2 35.3" adds the point x 139.2, y
    // 35.1 and leaves 35.3 waiting for its longitude.
    const auto addNumbers = [&](std::string_view piece) {
        const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
        for (;;) {
            while (!piece.empty() && blank(piece.front()))
                piece.remove_prefix(1);
            if (piece.empty())
                return true;
            // from_chars does not accept a leading plus sign.
            if (piece.front() == '+')
                piece.remove_prefix(1);
            double value = 0.0;
            const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // The number must reach to a blank or the end of the piece, so "12a" is refused, as is
            // a value out of range for a double.
            if (error != std::errc() || (end != piece.data() + piece.size() && !blank(*end)))
                return false;
            piece.remove_prefix(static_cast<std::size_t>(end - piece.data()));
            if (!pendingLatitude) {
                latitude = value;
            } else {
                ys.push_back(latitude);
                xs.push_back(value);
            }
            pendingLatitude = !pendingLatitude;
        }
    };
    try {
        bool reading = true;
        while (ok && reading && !out.Failed()) {
            switch (reader.Next()) {
            case gmlharvest::GmlXmlReader::Token::Start:
                // Outside a contour all other elements are passed over.
                if (featureDepth == 0) {
                    if (reader.IsFgd("Cntr")) {
                        featureDepth = reader.Depth();
                        id.clear();
                        reader.GmlAttribute("id", &id);
                    }
                } else if (capture == Text::None) {
                    // Only looked up while nothing is being captured, so an element nested in a
                    // captured one does not start a capture of its own.
                    capture = reader.IsFgd("fid")        ? Text::Fid
                              : reader.IsFgd("type")     ? Text::Type
                              : reader.IsFgd("orgGILvl") ? Text::Level
                              : reader.IsFgd("alti")     ? Text::Alti
                              : reader.IsGml("posList")  ? Text::List
                                                         : Text::None;
                    textDepth = reader.Depth();
                    text.clear();
                    // A coordinate list starts with a latitude whatever came before it.
                    pendingLatitude = false;
                }
                break;
            case gmlharvest::GmlXmlReader::Token::Text:
                if (capture == Text::List) {
                    // Numbers are converted piece by piece, so a long list is not first gathered
                    // as text.
                    if (!addNumbers(reader.Text())) {
                        c.sourceError = QStringLiteral("%1 行目の座標の並びに数でない値があります。").arg(reader.Line());
                        ok = false;
                    }
                } else if (capture != Text::None && text.size() < 4096) {
                    // The check comes before the append: pieces are added until the text has
                    // reached 4096 bytes and ignored after that.
                    text.append(reader.Text());
                }
                break;
            case gmlharvest::GmlXmlReader::Token::End: {
                const int depth = reader.Depth();
                // Compared by depth, so the end of a nested element does not close the capture.
                if (capture != Text::None && depth == textDepth) {
                    switch (capture) {
                    case Text::Fid: fid = text; break;
                    case Text::Type: toolcommon::Utf8ToAnsi(text.c_str(), type); break;
                    case Text::Level: level = std::atoi(text.c_str()); break;
                    // atoi stops at the first character that is no digit: "120.5" gives 120, and
                    // text without a number gives 0, which the filter below leaves out.
                    case Text::Alti: elevation = std::atoi(text.c_str()); break;
                    case Text::List:
                        // A latitude still waiting at the end of the list means an odd count of
                        // numbers, so the pairs cannot be right.
                        if (pendingLatitude) {
                            c.sourceError = QStringLiteral("%1 行目の座標の数が奇数です。").arg(reader.Line());
                            ok = false;
                        }
                        break;
                    case Text::None: break;
                    }
                    capture = Text::None;
                }
                if (ok && featureDepth != 0 && depth == featureDepth) {
                    // Counted before the filter, so a file whose contours are all filtered out is
                    // not reported as one without contours.
                    if (!xs.empty())
                        ++c.contoursRead;
                    // With interval 10, elevation 30 is written and 25 is not; elevation 0 is left
                    // out for any interval. This holds whether or not useParameters is set.
                    if (elevation != 0 && std::fmod(static_cast<double>(elevation), c.interval) == 0.0 && !xs.empty()) {
                        const int r = WriteLine(out.Shape(), xs, ys);
                        ok = r >= 0 && DBFWriteIntegerAttribute(out.Table(), r, field[0], r + 1) &&
                             DBFWriteStringAttribute(out.Table(), r, field[1], toolcommon::Cp932FieldCut(id, 30).c_str()) &&
                             DBFWriteStringAttribute(out.Table(), r, field[2], toolcommon::Cp932FieldCut(fid, 30).c_str()) &&
                             DBFWriteIntegerAttribute(out.Table(), r, field[3], elevation) &&
                             DBFWriteStringAttribute(out.Table(), r, field[4], toolcommon::Cp932FieldCut(type, 30).c_str()) &&
                             DBFWriteIntegerAttribute(out.Table(), r, field[5], level);
                    }
                    // A contour that lacks an element must not take over the value of the one
                    // before.
                    xs.clear();
                    ys.clear();
                    id.clear();
                    fid.clear();
                    type.clear();
                    elevation = kNoElevation;
                    level = kNoElevation;
                    featureDepth = 0;
                    progress(reader.Offset());
                }
                break;
            }
            case gmlharvest::GmlXmlReader::Token::Done:
                reading = false;
                break;
            case gmlharvest::GmlXmlReader::Token::Error:
                // The reader's line and text are taken at once, while it still stands at the
                // error.
                c.sourceError = QStringLiteral("%1 行目: %2").arg(reader.Line()).arg(QString::fromStdString(reader.ErrorText()));
                ok = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // The lists grow with the input, so running out of memory is reported as a failure of this
        // file; the set is still closed below.
        c.sourceError = QStringLiteral("メモリが不足しました。");
        ok = false;
    }
    // Brings the bar to 100 percent, also when reading stopped early.
    progress(bytes);
    // A write the library did not check fails the set too, as does its close.
    if (!out.Close())
        return OutputFailed(c, shapePath);
    return ok ? 1 : 0;
}

int RunContourJob(const ContourJobSettings& settings, JobReporter& reporter)
{
    switch (settings.sourceKind) {
    case kContourSrtm:
        return RunSrtmContourJob(settings, reporter);
    case kContourGml25000:
        return RunGml25000ContourJob(settings, reporter);
    case kContourFgd:
        return RunFgdContourJob(settings, reporter);
    default:
        // An unknown source kind does nothing and counts as done.
        return kContourJobDone;
    }
}

QString ContourEndMessage(int jobResult, int runState)
{
    // Cancelling is tested first, so a cancelled run gets this text even if its result is failed
    // or incomplete.
    if (runState == toolcommon::kRunStateCancel)
        return QStringLiteral("ユーザーがキャンセルしました。");
    // Either sign of failure is enough: the state of the run or the result of the job.
    if (runState == toolcommon::kRunStateFailed || jobResult == kContourJobFailed)
        return QStringLiteral("処理エラー、継続処理ができません。");
    if (jobResult == kContourJobIncomplete)
        return QStringLiteral("変換を終えましたが、変換できなかった圧縮ファイルがあります（それぞれのメッセージを参照）。");
    return QStringLiteral("変換が終了しました。");
}

} // namespace raster
