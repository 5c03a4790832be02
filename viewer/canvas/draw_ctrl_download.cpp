// The canvas's download of one URL into a file, for the download workers of
// the tile layers.
#include "viewer/canvas/draw_ctrl.h"

#include "DibLib/path_helpers.h"
#include "platform/http_download.h"

#include <QDir>
#include <QString>

#include <chrono>

int CDrawCtrl::DownloadUrlToFile(const char* url, const char* path)
{
    if (!url || !path)
        return 0;
    char folder[kPathBufferBytes];
    if (!GetFolderPart(folder, path) || !QDir().mkpath(QString::fromUtf8(folder)))
        return 0;
    platform::HttpDownloadOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.stallTimeout = std::chrono::seconds(30);
    options.noCache = true;
    return platform::DownloadToFile(url, path, options).ok ? 1 : 0;
}
