#pragma once
// One queued download of a missing map tile: where the tile lies on the map,
// where it comes from and where it is cached. A raster layer queues jobs
// while it draws and runs them all at the end of the drawing pass.

#include "platform/system/win_types.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class CDrawCtrl;

// The whole-transfer limit of a web tile on either route: a server that
// needs a second and a half for its answers must still fill the map, and
// the window no longer waits for downloads.
inline constexpr std::chrono::milliseconds kTileTimeout {5000};

struct TileJob {
    std::thread Thread; // the job's worker while the jobs run
    double Left = 0.0;  // world bounds of the tile
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
    // Where the tile's grid is not the map's, the world positions of a grid
    // of points over it (CDrawCtrl::SetImageGrid); empty otherwise.
    std::vector<double> Grid;
    std::string Url;
    std::string CachePath; // the worker may change its extension to the content type's
    BYTE Done = 0;         // 1 once the cache file exists after the download
    CDrawCtrl* View = nullptr;
    // Whole-transfer limit; web tiles are small, mesh map images are not.
    std::chrono::milliseconds Timeout {kTileTimeout};
    std::string Error; // why the download failed; empty when it did not
    // The download is abandoned once this turns true; null: never.
    const std::atomic<bool>* Cancel = nullptr;
    // A picture wider or taller than this is refused as a failed tile (the
    // file deleted); 0: any size.
    int LargestSide = 0;
};

// What a tile of `nominalSide` pixels may measure: a few times that, never
// the thousands of pixels a hostile server can pack into a small file.
inline int LargestTileSide(int nominalSide)
{
    return 4 * (nominalSide > 256 ? nominalSide : 256);
}

// True when the picture at `path` measures within `largestSide` (0: any),
// as its header says; a file without a readable header passes, for the
// drawing to judge. `error` gets the Japanese reason of a refusal.
bool TileWithinSize(const std::string& path, int largestSide, std::string* error);

// Which worker fetches a layer's tiles.
enum class TileWorker {
    Curl, // TileDownloadThread
    Url,  // UrlDownloadThread (DownloadUrlToFile)
};

// The workers of the two download runs; each touches only its own job and
// file, and returns 0. A tile served under another image type than its
// extension says is stored under that type's extension (CachePath follows);
// one larger than the job's LargestSide is deleted and fails (TileWithinSize).
int TileDownloadThread(TileJob* job);
int UrlDownloadThread(TileJob* job);
