/*
 * Fetches one URL into a cache file and turns a failed transfer into a sentence for the user.
 * DownloadUrlToFile makes the folder, sets the limits and runs the transfer; it calls
 * TileDownloadError only when that failed and the caller wants the reason. Both use
 * kTileRedirects, so the limit named in the message is the one applied.
 */
#include "viewer/layer/tile_download.h"

#include "DibLib/path_helpers.h"
#include "platform/network/http_download.h"

#include <QDir>
#include <QString>

#include <curl/curl.h>

#include <chrono>

std::string TileDownloadError(const platform::HttpDownloadResult& result)
{
    if (result.curlCode == CURLE_TOO_MANY_REDIRECTS)
        return QStringLiteral("タイルの転送（リダイレクト）が%1回を超えました。").arg(kTileRedirects).toStdString();
    if (result.curlCode == CURLE_UNSUPPORTED_PROTOCOL)
        return "タイルの転送先がhttpでもhttpsでもないため、移りません。";
    // An HTTP error is no libcurl error: a 404 arrives as CURLE_OK, so the status must be tested
    // before the switch on the code.
    if (result.curlCode == CURLE_OK && result.status >= 300 && result.status < 400)
        return QStringLiteral("サーバーが転送先を示さない転送（HTTP %1）を返しました。").arg(result.status).toStdString();
    if (result.curlCode == CURLE_OK && result.status >= 400)
        return QStringLiteral("サーバーがエラー（HTTP %1）を返しました。").arg(result.status).toStdString();
    const char* reason = nullptr;
    switch (result.curlCode) {
    // Reached when the transfer ended without a libcurl error or an HTTP error status, yet the
    // result is not ok; its own text is all there is to show.
    case CURLE_OK:
        return result.message.empty() ? result.error : result.message;
    case CURLE_OPERATION_TIMEDOUT:
        reason = "応答が時間内に終わりませんでした。";
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = "サーバー名が見つかりません。";
        break;
    case CURLE_COULDNT_CONNECT:
        reason = "サーバーに接続できません。";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        reason = "サーバーの証明書を確認できません。";
        break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        reason = "応答が途中で切れました。";
        break;
    case CURLE_FILESIZE_EXCEEDED:
    // libcurl also reports a write error when the receiving callback takes fewer bytes than
    // offered, so the message names both causes.
    case CURLE_WRITE_ERROR:
        reason = "応答が大きすぎるか、キャッシュに書けません。";
        break;
    default:
        if (!result.message.empty())
            return result.message + "。";
        return QStringLiteral("通信に失敗しました（%1）。").arg(QString::fromStdString(result.error)).toStdString();
    }
    return reason;
}

int DownloadUrlToFile(const char* url, const char* path, std::string* error, std::chrono::milliseconds timeout,
                      const std::atomic<bool>* cancel)
{
    if (!url || !path)
        return 0;
    char folder[kPathBufferBytes];
    // mkpath also succeeds when the folder already exists, so later tiles in the same folder pass.
    if (!GetFolderPart(folder, path) || !QDir().mkpath(QString::fromUtf8(folder))) {
        if (error)
            *error = "キャッシュのフォルダーを作れません：" + std::string(path);
        return 0;
    }
    platform::HttpDownloadOptions options;
    // A print, an export or a movie frame waits for the download, and a
    // background download holds a worker: a server that trickles must not
    // hold either for longer than this.
    options.timeout = timeout;
    // With the default whole limit of 5 s neither of these two is reached; they count for callers
    // that allow longer than 10 s or 30 s.
    options.connectTimeout = std::chrono::seconds(10);
    options.stallTimeout = std::chrono::seconds(30);
    options.noCache = true;
    options.maxBytes = kMaxTileBytes;
    // Passed by address: the flag must outlive this call, and another thread may set it meanwhile.
    options.cancel = cancel;
    // Tile services move (to https, to another host); only http and https
    // are followed, and a gzip-coded tile is stored decoded.
    options.maxRedirects = kTileRedirects;
    options.decodeContent = true;
    const platform::HttpDownloadResult result = platform::DownloadToFile(url, path, options);
    // On success error is left untouched, so callers should go by the return value.
    if (!result.ok && error)
        *error = TileDownloadError(result);
    return result.ok ? 1 : 0;
}
