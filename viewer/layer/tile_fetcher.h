#pragma once
// Background downloads of the tiles that a drawing pass on the screen found
// missing, so that the window keeps answering while a server is slow.
//
// A layer hands over the jobs of its pass with Fetch; they replace what the
// same layer asked for before, so tiles of a view that moved away are
// dropped (cancelled when already downloading). One tile (cache path) is
// downloaded by at most one worker at a time, by at most kWorkers workers in
// all. When tiles arrive, each view that asked for them gets one
// RequestFullRedraw for all tiles that arrived within kRedrawDelay; a failed
// tile is named in the view's status bar (once per address, through
// ReportTileFailure). A failed tile (one far larger than a tile among them,
// TileWithinSize), and a reply that does not decode as a picture (decoded
// on the worker, off the window's thread), is named and not asked for again
// by the background for kRetryAfter: the redraw that follows must not start
// the same download again and again. A tile dropped while it downloaded
// that still arrives (its download ended before it saw the cancel) asks the
// views that had wanted it to redraw: it is in the cache now.
//
// Workers touch only their own job and file; layers and views are reached
// only on the user-interface thread, views through guarded pointers, and a
// layer never (it is a key). A layer cancels its tiles when it goes
// (CImageObj's destructor); the application's end cancels every download
// and joins the workers (ShutDown, run before QCoreApplication goes).
// User-interface thread only.

#include "viewer/layer/tile_job.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CDrawCtrl;

class TileFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kWorkers = 8;
    static constexpr std::chrono::milliseconds kRedrawDelay {100};
    static constexpr std::chrono::seconds kRetryAfter {30};

    // The one fetcher of the process, made at the first call.
    static TileFetcher& Instance();
    // The fetcher when one was made and has not shut down; else null.
    static TileFetcher* Existing();

    ~TileFetcher() override;

    // The owner's (a layer's address, never used as a pointer) wanted tiles
    // are now `jobs`, drawn on `view`; each job's Url, CachePath, Timeout and
    // LargestSide count. Tiles already downloading are not asked for twice.
    void Fetch(const void* owner, CDrawCtrl* view, const std::vector<TileJob>& jobs, TileWorker worker);
    // Drops every tile that only this owner wanted.
    void Cancel(const void* owner);
    // Cancels every download, joins the workers and ends the fetcher; a
    // later Instance() makes a new one. Runs when the application ends.
    static void ShutDown();

    // Tiles queued or downloading.
    int Busy() const;

private:
    struct Work;
    struct Wanted {
        std::shared_ptr<Work> work;
        std::set<const void*> owners;
        std::vector<QPointer<CDrawCtrl>> views;
    };

    TileFetcher();
    void Stop();
    void Finished(const std::shared_ptr<Work>& work);
    void Drop(std::map<std::string, Wanted>::iterator tile);
    void AskRedraw(CDrawCtrl* view);
    void RedrawViews();
    void WorkerLoop();
    bool RecentlyEnded(const std::string& path);

    // User-interface thread.
    std::map<std::string, Wanted> m_tiles; // by cache path as asked for
    std::map<std::string, std::chrono::steady_clock::time_point> m_ended;
    std::vector<QPointer<CDrawCtrl>> m_redraw;
    QTimer m_redrawTimer;
    bool m_shutDown = false;

    // Shared with the workers.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Work>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
