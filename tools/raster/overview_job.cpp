#include "tools/raster/overview_job.h"

#include "DibLib/tiff_codec.h"
#include "platform/desktop/message_box.h"
#include "platform/formats/quiet_tiff.h"
#include "platform/system/handles.h"
#include "tools/common/tool_outputs.h"
#include "tools/raster/gdal_failures.h"

#include <QString>

#include <cpl_error.h>
#include <gdal.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <mutex>

namespace raster {
namespace {

constexpr int kFileText = 1001;
constexpr int kFileBar = 1000;
constexpr int kInnerBar = 1027;

struct ProgressState {
    toolcommon::JobReporter* reporter;
    int lastShown = 0;
};

int CPL_STDCALL ReportOverviewProgress(double fraction, const char*, void* data)
{
    auto* state = static_cast<ProgressState*>(data);
    const double percent = fraction * 100.0;
    if (percent < 1.0)
        state->lastShown = 0;
    if (percent > state->lastShown) {
        state->lastShown = static_cast<int>(percent);
        state->reporter->SetPos(kInnerBar, state->lastShown);
    }
    // Never stops GDAL: a cancel takes effect after the file.
    return 1;
}

// False when a strip or tile declares more pixels than the bytes the file
// holds of it can decode to: the decoder would allocate the whole declared
// block first (a few hundred bytes can ask for gigabytes). A file libtiff
// cannot read is left to GDAL.
bool BlocksFitTheirBytes(const std::string& path)
{
    const platform::QuietTiff quiet;
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(path, error);
    if (error)
        return true;
    const platform::TiffKeeper tif(TIFFOpen(path.c_str(), "r"));
    if (!tif)
        return true;
    bool fit = true;
    do {
        fit = TiffBlocksFitTheirBytes(tif.get(), fileSize);
    } while (fit && TIFFReadDirectory(tif.get()));
    return fit;
}

// False when one block of all bands, as GDAL reads it, is far more than the
// file's bytes could decode to: GDAL opens some files libtiff refuses (and
// the check above passes), and would take the whole block at once.
bool BlockFitsTheFile(GDALDatasetH dataset, const std::string& path)
{
    const int bands = GDALGetRasterCount(dataset);
    if (bands < 1)
        return true;
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    int width = 0;
    int height = 0;
    GDALGetBlockSize(band, &width, &height);
    std::error_code error;
    const double fileSize = static_cast<double>(std::filesystem::file_size(path, error));
    const double block = static_cast<double>(bands) * width * height * GDALGetDataTypeSizeBytes(GDALGetRasterDataType(band));
    return error || block <= std::max(64.0 * 1024 * 1024, 1032.0 * fileSize);
}

} // namespace

std::vector<int> OverviewFactors(long long width, long long height)
{
    std::vector<int> factors;
    const long long pixels = width * height;
    long long reduced = pixels / 4;
    for (int factor = 2; factor < (1 << 30); factor *= 2) {
        reduced /= 4;
        if (reduced <= 4096)
            break;
        factors.push_back(factor);
    }
    return factors;
}

int BuildOverviews(const std::string& path, int mode, const std::string& resampling, toolcommon::JobReporter& reporter)
{
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    if (!BlocksFitTheirBytes(path)) {
        reporter.Message(QStringLiteral("「%1」は壊れています。画像の大きさに対して圧縮データが足りません。")
                             .arg(QString::fromStdString(path)),
                         {}, MB_OK);
        return -1;
    }
    GDALDatasetH dataset = GDALOpen(path.c_str(), mode == kOverviewsInternal ? GA_Update : GA_ReadOnly);
    if (!dataset) {
        reporter.Message(QStringLiteral("画像開くに失敗，ファイルを確認ください！（フォルター名は漢字を使用するかもしれません\n")
                             + QString::fromStdString(path),
                         {}, MB_OK);
        return -1;
    }
    if (!BlockFitsTheFile(dataset, path)) {
        GDALClose(dataset);
        reporter.Message(QStringLiteral("「%1」は壊れています。画像の大きさに対して圧縮データが足りません。")
                             .arg(QString::fromStdString(path)),
                         {}, MB_OK);
        return -1;
    }
    const std::vector<int> factors = OverviewFactors(GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset));
    if (!factors.empty()) {
        const std::string written = mode == kOverviewsInternal ? path : path + ".ovr";
        std::error_code error;
        const bool hadOverviewFile = mode != kOverviewsInternal && std::filesystem::exists(written, error);
        ProgressState state{&reporter};
        GdalFailures failures;
        CPLErr result = GDALBuildOverviews(dataset, resampling.c_str(), static_cast<int>(factors.size()),
                                           factors.data(), 0, nullptr, ReportOverviewProgress, &state);
        // A write that fails only when the blocks are flushed must count too.
        if (result == CE_None)
            GDALFlushCache(dataset);
        if (failures.Count() > 0)
            result = CE_Failure;
        if (result != CE_None) {
            // Before anything is removed, which frees the space that shows a full disk.
            const QString cause = toolcommon::WriteFailureCause(written);
            // What was added goes again, so that the image reads as before
            // instead of declaring levels that do not read.
            const bool cleaned = GDALBuildOverviews(dataset, "NONE", 0, nullptr, 0, nullptr, nullptr, nullptr) == CE_None;
            GDALClose(dataset);
            if (mode != kOverviewsInternal && !hadOverviewFile)
                std::filesystem::remove(written, error);
            if (failures.Writing() > 0)
                reporter.Message(QStringLiteral("「%1」にピラミッドを書き込めません。%2\n%3")
                                     .arg(QString::fromStdString(written),
                                          cleaned ? QStringLiteral("追加した分は取り除きました。")
                                                  : QStringLiteral("追加した分を取り除けませんでした。"),
                                          cause),
                                 {}, MB_OK);
            else
                reporter.Message(QStringLiteral("ピラミット失敗！TIFはタイル書式が必要！"), {}, MB_OK);
            return -2;
        }
    }
    GDALClose(dataset);
    return 1;
}

int RunOverviewJob(const OverviewJobSettings& settings, toolcommon::JobReporter& reporter)
{
    const int total = static_cast<int>(settings.jobFiles.size());
    int k = 0;
    for (const auto& entry : settings.jobFiles) {
        ++k;
        reporter.SetText(kFileText, QStringLiteral("全変換状況: %1/%2 %3 作成中...")
                                        .arg(k)
                                        .arg(total)
                                        .arg(QString::fromStdString(entry.name)));
        reporter.SetPos(kFileBar, toolcommon::ProgressPercent(k, total));
        if (BuildOverviews(entry.folder + "/" + entry.name, settings.mode, settings.resampling, reporter) < 0)
            return 0;
        if (reporter.CancelRequested())
            break;
    }
    return 1;
}

} // namespace raster
