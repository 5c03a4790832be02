#include "viewer/layer/tile_fetcher.h"

#include "platform/network/http_download.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/raster_failure_reporter.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>

namespace {

TileFetcher* g_fetcher = nullptr;

// Remembered end times beyond this many are pruned of those past the retry time.
constexpr std::size_t kEndedKept = 4096;

} // namespace

struct TileFetcher::Work {
    TileJob job; // the worker's alone while it runs
    TileWorker worker = TileWorker::Curl;
    std::string asked; // the cache path the tile was asked for by
    std::atomic<bool> cancel {false};
    bool picture = false; // what arrived decodes as a picture
    // User-interface thread: the views of a tile dropped while it downloaded.
    std::vector<QPointer<CDrawCtrl>> droppedViews;
};

TileFetcher& TileFetcher::Instance()
{
    if (!g_fetcher) {
        g_fetcher = new TileFetcher;
        // Workers must not outlive the application object: their downloads
        // read its name, and their results are posted to its event loop.
        qAddPostRoutine(&TileFetcher::ShutDown);
    }
    return *g_fetcher;
}

TileFetcher* TileFetcher::Existing()
{
    return g_fetcher;
}

TileFetcher::TileFetcher()
{
    m_redrawTimer.setSingleShot(true);
    m_redrawTimer.setInterval(kRedrawDelay);
    connect(&m_redrawTimer, &QTimer::timeout, this, &TileFetcher::RedrawViews);
}

TileFetcher::~TileFetcher()
{
    Stop();
}

void TileFetcher::ShutDown()
{
    TileFetcher* fetcher = g_fetcher;
    g_fetcher = nullptr;
    delete fetcher;
}

void TileFetcher::Stop()
{
    m_shutDown = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    for (auto& [path, wanted] : m_tiles)
        wanted.work->cancel = true;
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    m_threads.clear();
    m_tiles.clear();
    m_redraw.clear();
    m_redrawTimer.stop();
}

int TileFetcher::Busy() const
{
    return static_cast<int>(m_tiles.size());
}

void TileFetcher::Fetch(const void* owner, CDrawCtrl* view, const std::vector<TileJob>& jobs, TileWorker worker)
{
    if (m_shutDown)
        return;
    std::set<std::string> now;
    for (const TileJob& job : jobs)
        now.insert(job.CachePath);
    for (auto tile = m_tiles.begin(); tile != m_tiles.end();) {
        const auto next = std::next(tile);
        // A tile of this owner that the pass no longer shows.
        if (!now.count(tile->first) && tile->second.owners.erase(owner) && tile->second.owners.empty())
            Drop(tile);
        tile = next;
    }

    bool queued = false;
    for (const TileJob& job : jobs) {
        if (const auto tile = m_tiles.find(job.CachePath); tile != m_tiles.end()) {
            tile->second.owners.insert(owner);
            auto& views = tile->second.views;
            if (std::find(views.begin(), views.end(), view) == views.end())
                views.emplace_back(view);
            continue;
        }
        if (RecentlyEnded(job.CachePath))
            continue;
        auto work = std::make_shared<Work>();
        work->worker = worker;
        work->asked = job.CachePath;
        work->job.Url = job.Url;
        work->job.CachePath = job.CachePath;
        work->job.Timeout = job.Timeout;
        work->job.LargestSide = job.LargestSide;
        work->job.Cancel = &work->cancel;
        m_tiles.emplace(job.CachePath, Wanted {work, {owner}, {QPointer<CDrawCtrl>(view)}});
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        queued = true;
    }
    if (!queued)
        return;
    platform::EnsureCurlGlobalInit();
    while (static_cast<int>(m_threads.size()) < kWorkers) {
        try {
            m_threads.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (m_threads.empty()) {
        // No worker could start: the tiles stay missing until a later redraw.
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& work : m_queue)
            m_tiles.erase(work->asked);
        m_queue.clear();
        return;
    }
    m_wake.notify_all();
}

void TileFetcher::Cancel(const void* owner)
{
    for (auto tile = m_tiles.begin(); tile != m_tiles.end();) {
        const auto next = std::next(tile);
        tile->second.owners.erase(owner);
        if (tile->second.owners.empty())
            Drop(tile);
        tile = next;
    }
}

void TileFetcher::Drop(std::map<std::string, Wanted>::iterator tile)
{
    const std::shared_ptr<Work> work = tile->second.work;
    work->cancel = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), work), m_queue.end());
    }
    // A download may end before it sees the cancel; the tile is then in the
    // cache, and the views that showed it missing must draw it.
    work->droppedViews = std::move(tile->second.views);
    m_tiles.erase(tile);
}

bool TileFetcher::RecentlyEnded(const std::string& path)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_ended.size() > kEndedKept) {
        for (auto it = m_ended.begin(); it != m_ended.end();)
            it = now - it->second >= kRetryAfter ? m_ended.erase(it) : std::next(it);
    }
    const auto ended = m_ended.find(path);
    if (ended == m_ended.end())
        return false;
    if (now - ended->second < kRetryAfter)
        return true;
    m_ended.erase(ended);
    return false;
}

void TileFetcher::WorkerLoop()
{
    for (;;) {
        std::shared_ptr<Work> work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!work->cancel) {
            try {
                if (work->worker == TileWorker::Url)
                    UrlDownloadThread(&work->job);
                else
                    TileDownloadThread(&work->job);
            } catch (const std::exception&) {
                work->job.Done = 0;
                work->job.Error = "ダウンロードの途中で失敗しました";
            }
            // Decoded here, off the window's thread: what does not decode
            // now will not draw either.
            if (work->job.Done)
                work->picture = !QImageReader(QString::fromStdString(work->job.CachePath)).read().isNull();
        }
        // Stop joins this thread before the fetcher goes, and a call
        // still queued then is dropped with it.
        QMetaObject::invokeMethod(this, [this, work] { Finished(work); }, Qt::QueuedConnection);
    }
}

void TileFetcher::Finished(const std::shared_ptr<Work>& work)
{
    const auto tile = m_tiles.find(work->asked);
    if (tile == m_tiles.end() || tile->second.work != work) {
        // Dropped while it ran: nothing is told, but a tile that arrived
        // all the same is drawn where it was shown missing.
        if (work->job.Done && work->picture) {
            for (const QPointer<CDrawCtrl>& view : work->droppedViews) {
                if (view)
                    AskRedraw(view);
            }
        }
        return;
    }
    const std::vector<QPointer<CDrawCtrl>> views = std::move(tile->second.views);
    m_tiles.erase(tile);
    if (work->cancel)
        return;
    // A tile that arrived is drawn from the cache from now on; one that did
    // not, or came as something that does not decode (the drawing deletes
    // an error page), would only be fetched again by the redraw.
    if (!work->job.Done || !work->picture)
        m_ended[work->asked] = std::chrono::steady_clock::now();
    for (const QPointer<CDrawCtrl>& view : views) {
        if (!view)
            continue;
        if (work->job.Done && !work->picture)
            ReportTileFailure(view->StatusBar, work->job.Url, "画像として読めない応答です。");
        if (work->job.Done)
            AskRedraw(view);
        else if (!work->job.Error.empty())
            ReportTileFailure(view->StatusBar, work->job.Url, work->job.Error);
    }
}

void TileFetcher::AskRedraw(CDrawCtrl* view)
{
    if (std::find(m_redraw.begin(), m_redraw.end(), view) == m_redraw.end())
        m_redraw.emplace_back(view);
    if (!m_redrawTimer.isActive())
        m_redrawTimer.start();
}

void TileFetcher::RedrawViews()
{
    const std::vector<QPointer<CDrawCtrl>> views = std::move(m_redraw);
    m_redraw.clear();
    for (const QPointer<CDrawCtrl>& view : views) {
        if (view)
            view->RequestFullRedraw();
    }
}
