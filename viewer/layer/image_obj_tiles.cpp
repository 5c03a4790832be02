// Tile cache of the background layers: drawing cached tiles, queueing the
// missing ones and downloading them on worker threads.
#include "viewer/layer/image_obj.h"

#include "platform/network/http_download.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/raster_failure_reporter.h"
#include "viewer/layer/tile_download.h"
#include "viewer/layer/tile_fetcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <semaphore>
#include <strings.h>
#include <system_error>

namespace {

constexpr int kParallelDownloads = 8;

bool FileExists(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return info.exists() && info.isFile();
}

void DeleteFile(const std::string& path)
{
    std::remove(path.c_str());
}

// The cached file of the tile under another three-letter extension: the
// first such name in name order, or empty.
std::string FindSameStem(const std::string& path)
{
    if (path.size() < 4)
        return {};
    const QFileInfo info(QString::fromStdString(path.substr(0, path.size() - 4)));
    const QString stem = info.fileName() + QLatin1Char('.');
    if (stem.size() < 2)
        return {};
    QStringList names = QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (name.size() == stem.size() + 3 && name.startsWith(stem))
            return path.substr(0, path.size() - 4) + name.right(4).toStdString();
    }
    return {};
}

// The content types a server may name and the extension a tile gets for them.
struct TypedExtension {
    const char* contentType;
    const char* extension;
};
constexpr TypedExtension kTileTypes[] = {
    {"image/jpeg", "jpg"}, {"image/png", "png"}, {"image/bmp", "bmp"}, {"image/gif", "gif"}, {"image/tif", "tif"},
};

// Stores the downloaded tile under the extension of its content type; when a
// file of that name is already cached, the download gives way to it.
void FollowContentType(TileJob* job, const std::string& contentType)
{
    std::string& path = job->CachePath;
    if (path.size() < 4)
        return;
    for (const TypedExtension& type : kTileTypes) {
        if (contentType != type.contentType)
            continue;
        const std::string current = path.substr(path.size() - 4);
        if (current[0] == '.' && strcasecmp(current.c_str() + 1, type.extension) == 0)
            return;
        const std::string renamed = path.substr(0, path.size() - 3) + type.extension;
        if (!FileExists(renamed)) {
            std::error_code error;
            std::filesystem::rename(path, renamed, error);
            if (error)
                return;
        } else {
            DeleteFile(path);
        }
        path = renamed;
        return;
    }
}

bool MakeFolderOf(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return QDir().mkpath(info.absolutePath());
}

// Draws each job's file on the calling thread, in queue order.
void DrawJobs(std::vector<TileJob>& jobs, CDrawCtrl* fallbackView, std::string* drawnFile)
{
    for (TileJob& job : jobs) {
        CDrawCtrl* view = job.View ? job.View : fallbackView;
        if (!view)
            continue;
        view->SetImage(job.CachePath.c_str(), job.Left, job.Top, job.Right, job.Bottom, 0);
        if (!job.Grid.empty())
            view->SetImageGrid(job.Grid);
        if (!FileExists(job.CachePath)) {
            view->ClearImageArea();
            if (!job.Error.empty())
                ReportTileFailure(view->StatusBar, job.Url, job.Error);
            continue;
        }
        const int result = view->DrawImage();
        if (result == 1 && drawnFile)
            *drawnFile = job.CachePath;
        else if (result == -2)
            DeleteFile(job.CachePath);
    }
}

// One worker per job, at most kParallelDownloads of them transferring at a
// time; all joined before this returns. A worker that cannot be started
// leaves its job without a file. The redraw waits for the workers, so the
// whole run ends within the longest job's time limit: a job that gets its
// slot later has only what is left of it, and none once it has passed (its
// tile is fetched at a later redraw).
template <typename Worker>
void RunWorkers(std::vector<TileJob>& jobs, Worker worker)
{
    std::chrono::milliseconds limit {0};
    for (const TileJob& job : jobs)
        limit = std::max(limit, job.Timeout);
    // A run whose jobs have no limit (zero) keeps none.
    const bool limited = limit.count() > 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::counting_semaphore<kParallelDownloads> freeSlots(kParallelDownloads);
    for (TileJob& job : jobs) {
        try {
            job.Thread = std::thread([&job, &freeSlots, worker, limited, deadline] {
                freeSlots.acquire();
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (limited && left.count() <= 0) {
                    job.Done = 0;
                    job.Error = "描画の時間制限が過ぎたため、ダウンロードを始めませんでした。";
                    freeSlots.release();
                    return;
                }
                if (limited)
                    job.Timeout = job.Timeout.count() > 0 ? std::min(job.Timeout, left) : left;
                try {
                    worker(&job);
                } catch (const std::exception&) {
                    job.Done = 0;
                    job.Error = "ダウンロードの途中で失敗しました";
                }
                freeSlots.release();
            });
        } catch (const std::system_error&) {
            job.Done = 0;
        }
    }
    for (TileJob& job : jobs) {
        if (job.Thread.joinable())
            job.Thread.join();
    }
}

// Decoding such a tile to draw a few hundred pixels would take the window
// for seconds and the memory of thousands of tiles.
void RefuseOversizedTile(TileJob* job)
{
    if (job->Done && !TileWithinSize(job->CachePath, job->LargestSide, &job->Error)) {
        DeleteFile(job->CachePath);
        job->Done = 0;
    }
}

} // namespace

int TileDownloadThread(TileJob* job)
{
    if (!MakeFolderOf(job->CachePath))
        return 0;
    platform::HttpDownloadOptions options;
    options.timeout = job->Timeout;
    // Tile services move (to https, to another host); the download layer
    // follows only http and https, which is what keeps a redirect harmless.
    options.maxRedirects = kTileRedirects;
    options.decodeContent = true;
    options.tcpFastOpen = true;
    options.retryWithoutResponse = true;
    // An error page is stored like a tile; drawing finds it undecodable and
    // deletes it, while a "no tile" picture sent with an error status is kept.
    options.keepErrorReplies = true;
    options.maxBytes = kMaxTileBytes;
    options.cancel = job->Cancel;
    const platform::HttpDownloadResult result = platform::DownloadToFile(job->Url, job->CachePath, options);
    if (!result.ok) {
        job->Error = TileDownloadError(result);
        return 0;
    }
    FollowContentType(job, result.contentType);
    job->Done = FileExists(job->CachePath) ? 1 : 0;
    RefuseOversizedTile(job);
    return 0;
}

int UrlDownloadThread(TileJob* job)
{
    job->Done = DownloadUrlToFile(job->Url.c_str(), job->CachePath.c_str(), &job->Error, job->Timeout, job->Cancel)
        ? 1
        : 0;
    RefuseOversizedTile(job);
    return 0;
}

bool TileWithinSize(const std::string& path, int largestSide, std::string* error)
{
    if (largestSide <= 0)
        return true;
    const QSize size = QImageReader(QString::fromStdString(path)).size();
    if (!size.isValid() || (size.width() <= largestSide && size.height() <= largestSide))
        return true;
    if (error)
        *error = QStringLiteral("タイル画像が大きすぎます（%1×%2ピクセル、この地図のタイルは%3ピクセルまで）。")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(largestSide)
                     .toStdString();
    return false;
}

BOOL CImageObj::DrawCachedTile(int minimumBytes)
{
    if (!FileExists(CurrentFile)) {
        const std::string other = FindSameStem(CurrentFile);
        if (other.empty())
            return FALSE;
        CurrentFile = other;
    }
    if (QFileInfo(QString::fromStdString(CurrentFile)).size() < minimumBytes) {
        DeleteFile(CurrentFile);
        return FALSE;
    }
    // One cached before the size was judged: fetched again, it is refused.
    if (!TileWithinSize(CurrentFile, LargestTileSide(std::max(ImageWidth, ImageHeight)), nullptr)) {
        DeleteFile(CurrentFile);
        return FALSE;
    }
    if (!AttachedView)
        return FALSE;
    AttachedView->SetImage(CurrentFile.c_str(), MeshLeft, MeshTop, MeshRight, MeshBottom, ZoomLevel);
    if (!MeshGrid.empty())
        AttachedView->SetImageGrid(MeshGrid);
    switch (AttachedView->DrawImage()) {
    case 1:
        FileName = CurrentFile;
        ++DrawnCount;
        return TRUE;
    case -1:
        // Too small to show at this scale: downloading it again would not help.
        return TRUE;
    case -2:
        DeleteFile(CurrentFile);
        return FALSE;
    default:
        return FALSE;
    }
}

void CImageObj::QueueTileDownload()
{
    TileJob& job = TileJobs.emplace_back();
    job.Left = MeshLeft;
    job.Top = MeshTop;
    job.Right = MeshRight;
    job.Bottom = MeshBottom;
    job.Grid = MeshGrid;
    job.Url = TileUrl;
    job.CachePath = CurrentFile;
    job.View = AttachedView;
    job.Timeout = TileTimeout;
    job.Done = 0;
    job.LargestSide = LargestTileSide(std::max(ImageWidth, ImageHeight));
}

void CImageObj::RunTileDownloads()
{
    if (TileJobs.empty())
        return;
    platform::EnsureCurlGlobalInit();
    RunWorkers(TileJobs, &TileDownloadThread);
    DrawJobs(TileJobs, AttachedView, &FileName);
    TileJobs.clear();
}

void CImageObj::RunUrlDownloads()
{
    if (TileJobs.empty())
        return;
    for (TileJob& job : TileJobs)
        job.Timeout = kUrlDownloadTimeout;
    platform::EnsureCurlGlobalInit();
    RunWorkers(TileJobs, &UrlDownloadThread);
    DrawJobs(TileJobs, AttachedView, nullptr);
    CDrawCtrl* view = TileJobs.back().View ? TileJobs.back().View : AttachedView;
    if (view)
        view->Invalidate();
    TileJobs.clear();
}

void CImageObj::FinishTileDownloads(TileWorker worker)
{
    CDrawCtrl* view = AttachedView;
    if (!view || !view->DownloadTilesInBackground || !view->OutputIsWindow()) {
        if (worker == TileWorker::Url)
            RunUrlDownloads();
        else
            RunTileDownloads();
        return;
    }
    for (TileJob& job : TileJobs) {
        if (worker == TileWorker::Url)
            job.Timeout = kUrlDownloadTimeout;
        CDrawCtrl* target = job.View ? job.View : view;
        target->SetImage(job.CachePath.c_str(), job.Left, job.Top, job.Right, job.Bottom, 0);
        if (!job.Grid.empty())
            target->SetImageGrid(job.Grid);
        target->ClearImageArea();
    }
    // A pass without missing tiles still tells the fetcher that the earlier
    // ones are no longer shown.
    if (!TileJobs.empty())
        TileFetcher::Instance().Fetch(this, view, TileJobs, worker);
    else if (TileFetcher* fetcher = TileFetcher::Existing())
        fetcher->Fetch(this, view, TileJobs, worker);
    TileJobs.clear();
}
