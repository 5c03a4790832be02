// The canvas's download of one URL into a file, for the download workers of
// the tile layers.
#include "viewer/canvas/draw_ctrl.h"

#include "DibLib/path_helpers.h"
#include "platform/http_download.h"
#include "viewer/canvas/tile_job.h"

#include <QDir>
#include <QString>

#include <chrono>

int CDrawCtrl::DownloadUrlToFile(const char* url, const char* path, std::string* error,
                                 std::chrono::milliseconds timeout, const std::atomic<bool>* cancel)
{
    if (!url || !path)
        return 0;
    char folder[kPathBufferBytes];
    if (!GetFolderPart(folder, path) || !QDir().mkpath(QString::fromUtf8(folder))) {
        if (error)
            *error = "cannot create the folder of " + std::string(path);
        return 0;
    }
    platform::HttpDownloadOptions options;
    // A print, an export or a movie frame waits for the download, and a
    // background download holds a worker: a server that trickles must not
    // hold either for longer than this.
    options.timeout = timeout;
    options.connectTimeout = std::chrono::seconds(10);
    options.stallTimeout = std::chrono::seconds(30);
    options.noCache = true;
    options.maxBytes = kMaxTileBytes;
    options.cancel = cancel;
    const platform::HttpDownloadResult result = platform::DownloadToFile(url, path, options);
    if (!result.ok && error)
        *error = result.message;
    return result.ok ? 1 : 0;
}
