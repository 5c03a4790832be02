#pragma once
// The download of one tile or map image into a cache file, for the tile
// workers of the raster layers: the limits a reply must keep (redirects,
// bytes, time) and the Japanese reason of a failure for the status bar.
// Touches no layer or view: workers on any thread call it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {
struct HttpDownloadResult;
}

// Redirects a tile download follows, over http and https only.
inline constexpr int kTileRedirects = 10;

// No tile or map image comes near this; a larger reply is refused rather
// than written to the cache.
inline constexpr std::uint64_t kMaxTileBytes = 16 * 1024 * 1024;

// The whole-transfer limit of DownloadUrlToFile when the caller gives none.
inline constexpr std::chrono::milliseconds kUrlDownloadTimeout {5000};

// The reason a tile download failed, in Japanese for the status bar: too
// many redirects or one to another scheme, the common failures of a
// connection by name, others with libcurl's text.
std::string TileDownloadError(const platform::HttpDownloadResult& result);

// Downloads the URL into the file, creating its folder first; 1 when the
// file is there, else 0 with the reason in `error` when given. A reply
// that takes longer than `timeout` or is larger than a tile can be
// fails, and so does one abandoned through `cancel`.
int DownloadUrlToFile(const char* url, const char* path, std::string* error = nullptr,
                      std::chrono::milliseconds timeout = kUrlDownloadTimeout,
                      const std::atomic<bool>* cancel = nullptr);
